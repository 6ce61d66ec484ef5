#!/usr/bin/env bash
# Builds a larger GIF corpus for the display tests and the GIF benchmark: downloads Debian packages that ship
# GIF files (without installing them), unpacks them and collects their .gif files into one folder.
# Usage: tools/gif-corpus.sh DIR [PACKAGE...]; then TAVONA_GIF_CORPUS=DIR for the tests and gif_bench.
set -euo pipefail
out=${1:?usage: $0 DIR [PACKAGE...]}
shift
packages=("$@")
if [ ${#packages[@]} -eq 0 ]; then
    # Packages under free licences known to ship GIF files, animated ones among them.
    packages=(apache2-data docbook-xsl tk8.6-doc libjs-jquery-colorbox libjs-jquery-fancybox
              libjs-jquery-ui-theme-smoothness libjs-jquery-ui-theme-base libjs-jquery-ui-theme-ui-lightness
              tcl8.6-doc perl-tk python3-docutils sgml-data libjs-jquery-jstree phpmyadmin)
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
for p in "${packages[@]}"; do
    if ! apt-get download "$p" >/dev/null 2>&1; then
        echo "skipped $p (not available)" >&2
        continue
    fi
done
for deb in ./*.deb; do
    [ -e "$deb" ] || continue
    name=$(basename "$deb" .deb)
    name=${name%%_*}
    mkdir -p "x/$name"
    dpkg-deb -x "$deb" "x/$name"
    while IFS= read -r -d '' f; do
        rel=${f#"x/$name/"}
        cp "$f" "$out/$name--${rel//\//_}"
    done < <(find "x/$name" -type f -iname '*.gif' -print0)
done
echo "$(find "$out" -maxdepth 1 -type f -iname '*.gif' | wc -l) GIF files in $out"
