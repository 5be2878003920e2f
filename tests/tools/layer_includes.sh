#!/usr/bin/env bash
# The layers include one way: nothing the library's terminal layer compiles, directly
# or through another header, is the port layer's or the core's internal header; and
# nothing the transfer server's protocol engines compile is the frame's (the engines sit
# below the frame, which runs them; what both need lives in xferserver/common).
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
exit $((failures > 0))
