#!/usr/bin/env bash
# The layers include one way. In the library: record/ (the record, its invariants, the
# property access, the library-wide state) is the floor and includes nothing else of
# the library; terminal/ includes of the library the floor only (never control/, so
# neither the port layer nor the control's internal header, nor modem/,
# transfer_client/ or exports/: it answers the line and starts downloads through the
# hooks in the library-wide record); control/, modem/ and transfer_client/ sit above
# it; exports/ is the top, which nothing includes; and the library reaches beyond its
# folders only its public header, the runtime's public headers and transfer/.
# Nothing the transfer server's protocol engines compile is the frame's (the engines
# sit below the frame, which runs them; what both need lives in xferserver/common,
# which includes neither); the comm driver includes the runtime's services, never the
# backend contract itself; the desktop knows the driver only by the hand-over the
# driver registers with it; the script driver reads the controls, dialogs and menus
# through their view headers only, so nothing it compiles is another folder's
# `*_internal.h` or `control_state.h`; and nothing of the runtime reaches the
# library, the server or the application above it.
# Usage: layer_includes.sh COMPILER SOURCE_DIR
set -u
cxx=$1
src=$(realpath -ms "$2")
flags=(-std=c++20 -I"$src/commobj" -I"$src/commobj/include" -I"$src/platform/include" -I"$src/transfer")
failures=0
# Prints the files that $file reaches, one a line and without "..", so that a folder
# is matched by its path; false when it does not compile.
reaches() {
    local deps
    deps=$("$cxx" "$@" -MM "$file") || return 1
    printf '%s\n' "$deps" | tr ' \\' '\n\n' | grep -v -e '^$' -e ':$' | xargs -r realpath -ms
}
# check FOLDER PATTERN WHY: no source or header of the folder reaches a file whose
# path matches PATTERN.
check() {
    local folder=$1 pattern=$2 why=$3 file deps reached
    for file in "$src"/commobj/$folder/*.cpp "$src"/commobj/$folder/*.h; do
        [[ -e $file ]] || continue
        deps=$(reaches "${flags[@]}" -x c++) || { echo "FAILED: $file does not compile"; failures=$((failures + 1)); continue; }
        if reached=$(printf '%s\n' "$deps" | grep -P "$pattern"); then
            echo "FAILED: commobj/$folder/$(basename "$file") includes $(printf '%s ' $reached)($why)"
            failures=$((failures + 1))
        fi
    done
}
lib="$src/commobj"
check record "^\\Q$lib\\E/(control|terminal|modem|transfer_client|exports)/" "the floor includes nothing above it"
check terminal "^\\Q$lib\\E/(control|modem|transfer_client|exports)/" "the terminal includes of the library the floor only"
for folder in record terminal control modem transfer_client; do
    check $folder "^\\Q$lib\\E/exports/" "nothing includes the exports"
done
for folder in record terminal control modem transfer_client exports; do
    check $folder "^\\Q$src\\E/(app|tools|xferserver)/|^\\Q$src\\E/platform/(?!include/)" \
        "the library reaches only its own, the runtime's public headers and transfer/"
done

server_flags=(-std=c++20 -I"$src/xferserver" -I"$src/xferserver/protocols" -I"$src/transfer" -I"$src/platform/include")
for file in "$src"/xferserver/protocols/*.cpp; do
    deps=$("$cxx" "${server_flags[@]}" -MM "$file") || { echo "FAILED: $file does not compile"; failures=$((failures + 1)); continue; }
    if reached=$(printf '%s\n' "$deps" | tr ' \\' '\n\n' | grep -E '/xferserver/frame/'); then
        echo "FAILED: $(basename "$file") includes $reached"
        failures=$((failures + 1))
    fi
done
for file in "$src"/xferserver/common/*.cpp "$src"/xferserver/common/*.h; do
    deps=$("$cxx" "${server_flags[@]}" -x c++ -MM "$file") || { echo "FAILED: $file does not compile"; failures=$((failures + 1)); continue; }
    if reached=$(printf '%s\n' "$deps" | tr ' \\' '\n\n' | grep -E '/xferserver/(frame|protocols)/'); then
        echo "FAILED: common/$(basename "$file") includes $reached (it lies below the engines and the frame)"
        failures=$((failures + 1))
    fi
done
if reached=$(grep -lE '#include "orvplat/backend\.h"' "$src"/platform/comm/*.cpp "$src"/platform/comm/*.h \
    "$src"/platform/comm/virtual/*.cpp "$src"/platform/comm/virtual/*.h); then
    echo "FAILED: the comm driver includes the backend contract: $reached"
    failures=$((failures + 1))
fi
if reached=$(grep -lE '#include "[^"]*comm/' "$src"/platform/desktop/*.cpp "$src"/platform/desktop/*.h); then
    echo "FAILED: the desktop includes the comm driver, which registers with it: $reached"
    failures=$((failures + 1))
fi
for file in "$src"/platform/driver/*.cpp; do
    deps=$("$cxx" "${flags[@]}" -MM "$file") || { echo "FAILED: $file does not compile"; failures=$((failures + 1)); continue; }
    if reached=$(printf '%s\n' "$deps" | tr ' \\' '\n\n' | grep -E '(_internal|/control_state)\.h$' | grep -vE '/platform/driver/[^/]+$'); then
        echo "FAILED: the script driver's $(basename "$file") includes $reached"
        failures=$((failures + 1))
    fi
done
if reached=$(grep -rlE '#include "[^"]*(commobj|xferserver|app)/|#include "orvobj10' "$src"/platform --include=*.cpp --include=*.h); then
    echo "FAILED: the runtime includes what lies above it: $reached"
    failures=$((failures + 1))
fi
exit $((failures > 0))
