#!/usr/bin/env bash
# Installs the packages, builds the server and runs it on the demo station, which is built on first use.
# Extra arguments go to the server (e.g. /DEBUG). TAVONA_DEMO_PASSWORD sets the demo user's password when the
# station is built; otherwise a password is generated and printed once. TAVONA_DATA_DIR gives a private
# instance: program data and configuration store both live in that folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-packages.sh
cmake --preset release
# Only the two programs and what they link; the tests are built by tools/run-tests.sh.
cmake --build --preset release -j "$(nproc)" --target TavonaHub3 tavona-demo
bin=build/release/bin
data=${TAVONA_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/tavona}
demo="$data/demo"
# An existing station is left as it is (and its password is not printed again).
"$bin/tavona-demo" --root "$demo" ${TAVONA_DEMO_PASSWORD:+--password "$TAVONA_DEMO_PASSWORD"}
# The server's default logs and cache folders lie in the station's data folder; its settings load only when
# both exist.
mkdir -p "$demo/Tavona/Voice Hub/Logs" "$demo/Tavona/Voice Hub/Cache"
# The ports are the server's settings of the profile (6940 and 6941 unless changed), so none is named here.
echo "Starting TavonaHub3 on profile Demo; Ctrl-C ends it."
exec "$bin/TavonaHub3" /Profile=Demo "$@"
