#!/usr/bin/env bash
# Installs the packages, builds the server and runs it on the demo station.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-packages.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
if [ ! -x build/release/bin/TavonaHub3 ]; then
    echo "The server program TavonaHub3 is not there yet: the build has the libraries and tests only."
    exit 0
fi
exec build/release/bin/TavonaHub3 "$@"
