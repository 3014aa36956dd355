#!/usr/bin/env bash
# bash scripts/test.sh         installs what is missing, builds, checks the layout of the C++ files and runs
#                              every test (a few minutes).
# bash scripts/test.sh --full  the same, then each fuzzing harness for 60 s, then every test again built with
#                              the address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
full=0
for arg in "$@"; do
  case "$arg" in
    --full) full=1 ;;
    *)
      echo "usage: bash scripts/test.sh [--full]" >&2
      exit 2
      ;;
  esac
done
bash scripts/build.sh
bash scripts/format-check.sh
export QT_QPA_PLATFORM=offscreen
# Tests talk to 127.0.0.1 only; a proxy of the machine's must not stand in between (tests that need one set it).
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
(cd build && ctest --output-on-failure -j "$(nproc)" --timeout 600)
if [ "$full" = 1 ]; then
  bash scripts/fuzz.sh 60
  bash scripts/sanitize.sh
fi
