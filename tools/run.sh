#!/usr/bin/env bash
# The run command: installs what is missing, builds the release game and
# starts it from the repository root (where "data/..." resolves). Without an
# X display it runs under a private Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [ ! -x build/release/ostrane ]; then
  echo "There is no game yet: the engine library and its tests are built."
  exit 0
fi
. tools/xvfb.sh
ostrane_start_xvfb
exec_status=0
./build/release/ostrane || exec_status=$?
exit $exec_status
