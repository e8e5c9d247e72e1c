#!/usr/bin/env bash
# The run command: installs what is missing, builds the release game (only the
# game: not the tests or the benchmarks) and starts it from the repository
# root, where "data/..." resolves. Without an X display it runs under a
# private Xvfb. The game's exit status is the command's.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target ostrane
. tools/xvfb.sh
ostrane_start_xvfb
exec_status=0
./build/release/ostrane || exec_status=$?
exit $exec_status
