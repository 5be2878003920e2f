#!/usr/bin/env bash
# The layers include one way: nothing the library's terminal layer compiles, directly
# or through another header, is the port layer's or the core's internal header; and
# nothing the transfer server's protocol engines compile is the frame's (the engines sit
# below the frame, which runs them; what both need lives in xferserver/common); the
# comm driver includes the runtime's services, never the backend contract itself; the
# desktop knows the driver only by the hand-over the driver registers with it; the script
# driver reads the controls, dialogs and menus through their view headers only, so
# nothing it compiles is another folder's `*_internal.h` or `control_state.h`; and
# nothing of the runtime reaches the library, the server or the application above it.
# Usage: layer_includes.sh COMPILER SOURCE_DIR
set -u
cxx=$1
src=$2
flags=(-std=c++20 -I"$src/commobj" -I"$src/commobj/include" -I"$src/platform/include" -I"$src/transfer")
failures=0
for file in "$src"/commobj/terminal/*.cpp; do
    deps=$("$cxx" "${flags[@]}" -MM "$file") || { echo "FAILED: $file does not compile"; failures=$((failures + 1)); continue; }
    if reached=$(printf '%s\n' "$deps" | tr ' \\' '\n\n' | grep -E '/core/(port|library_internal)\.h$'); then
        echo "FAILED: $(basename "$file") includes $reached"
        failures=$((failures + 1))
    fi
done

server_flags=(-std=c++20 -I"$src/xferserver" -I"$src/xferserver/protocols" -I"$src/transfer" -I"$src/platform/include")
for file in "$src"/xferserver/protocols/*.cpp; do
    deps=$("$cxx" "${server_flags[@]}" -MM "$file") || { echo "FAILED: $file does not compile"; failures=$((failures + 1)); continue; }
    if reached=$(printf '%s\n' "$deps" | tr ' \\' '\n\n' | grep -E '/xferserver/frame/'); then
        echo "FAILED: $(basename "$file") includes $reached"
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
