#!/usr/bin/env bash
# Fails when an include points up the layers: deliverables' folders -> platform/ -> the libraries below.
# Includes are written from the source root, so the folder of every included header is in its text.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
# forbid <folder> <pattern of included paths it must not name> [<pattern of the included files it may name
# all the same>]
forbid() {
    local hits
    hits=$(grep -rnE --include='*.h' --include='*.cpp' "^\s*#\s*include\s+\"($2)/" "$1")
    if [ -n "$hits" ] && [ -n "${3:-}" ]; then
        hits=$(grep -vE "#\s*include\s+\"($3)\"" <<<"$hits")
    fi
    if [ -n "$hits" ]; then
        echo "$1 includes what stands above it or beside it:"
        echo "$hits"
        status=1
    fi
}
forbid platform 'server|widgets|collections|tools|tests|bench'
forbid collections 'server|widgets|tools|tests|bench'
forbid widgets 'server|collections|tools|tests|bench'
forbid server/core 'server/app|widgets|collections|tools|tests|bench'
# The server compiles the localisation set-up in; nothing else of the control library.
forbid server 'widgets|collections|tools|tests|bench' 'widgets/localisation/LocalisationFN\.h'
exit $status
