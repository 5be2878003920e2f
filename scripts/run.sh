#!/usr/bin/env bash
# Installs what is needed, builds, and runs orvhost with the sample session: a comm
# control talking to a program over a program port. Another script may be given.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build >/dev/null
exec ./build/bin/orvhost --port "2=exec:sh $PWD/tools/orvhost/samples/echo_bbs.sh" "${@:-tools/orvhost/samples/session.scr}"
