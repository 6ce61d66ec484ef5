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
# The platform's tests stand below the server as the platform does; only the shared fixtures are theirs to use.
forbid tests/platform 'server|widgets|collections|tools|bench|tests/(server|widgets|collections|tools)'
forbid collections 'server|widgets|tools|tests|bench'
forbid widgets 'server|collections|tools|tests|bench'
# The server's folders by role: none reaches the operator program, and the non-window code neither reaches
# the settings dialogs nor sits above the role folders it serves.
below='widgets|collections|tools|tests|bench'
forbid server/general "server/(protocol|audio|settings|station|app)|$below"
forbid server/audio "server/(protocol|settings|station|app)|$below"
forbid server/station "server/(protocol|audio|settings|app)|$below"
forbid server/settings "server/(protocol|station|app)|$below"
forbid server/protocol "server/(settings|app)|$below" 'server/settings/cHUBServerSettings\.h'
# A request group reaches the channel only through its Request, never through the channel's header.
hits=$(grep -rnE --include='*Requests.h' --include='*Requests.cpp' \
    '^\s*#\s*include\s+"server/protocol/cNetServerCmdChannel\.h"' server/protocol)
if [ -n "$hits" ]; then
    echo "a request group includes the command channel's header:"
    echo "$hits"
    status=1
fi
# No include inside server/protocol points back up: no file (a header with its source) includes one that
# includes it, directly or through others.
cycles=$(grep -rHE --include='*.h' --include='*.cpp' '^\s*#\s*include\s+"server/protocol/[^"/]+\.h"' server/protocol |
    sed -E 's#^.*/([^/.]+)\.(h|cpp):.*"server/protocol/([^"]+)\.h".*#\1 \3#' |
    awk '$1 != $2 { e[$1 " " $2] = 1; n[$1] = 1; n[$2] = 1 }
         END {
             do {
                 added = 0; k = 0
                 for (x in e) { split(x, p, " "); for (m in n) if ((p[2] " " m) in e && !((p[1] " " m) in e)) new[++k] = p[1] " " m }
                 for (i = 1; i <= k; ++i) if (!(new[i] in e)) { e[new[i]] = 1; ++added }
             } while (added)
             for (u in n) if ((u " " u) in e) print u
         }' | sort)
if [ -n "$cycles" ]; then
    echo "includes inside server/protocol run in a loop through:"
    echo "$cycles"
    status=1
fi
# Nor does the non-window code include a Qt Widgets header.
hits=$(grep -rnE --include='*.h' --include='*.cpp' '^\s*#\s*include\s+<Q(Widget|Dialog|Application|Abstract(Button|ScrollArea)|Label|LineEdit|PushButton|MessageBox|Menu)\b' \
    server/general server/audio server/station server/protocol server/settings/cHUBServerSettings.h \
    server/settings/cHUBServerSettings.cpp)
if [ -n "$hits" ]; then
    echo "the server's non-window code includes Qt Widgets:"
    echo "$hits"
    status=1
fi
# The server compiles the localisation set-up in; nothing else of the control library.
forbid server 'widgets|collections|tools|tests|bench' 'widgets/localisation/LocalisationFN\.h'
exit $status
