#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz/) with clang into build-fuzz/ and runs each for SECONDS (default 60),
# starting from its seed corpus in fuzz/corpus/. New inputs go to build-fuzz/corpus/, never into the
# repository. Any finding (a crash, a sanitizer report, a model that disagrees, a job check that fails)
# fails the run and leaves the input in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash scripts/setup.sh

cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j "$(nproc)"

# The harnesses set their own proxy (the loopback replay server); the machine's must not stand in between.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p build-fuzz/findings build-fuzz/logs
status=0
total=0
# Addresses are short; pages and answers get room for a few kilobytes. The page rules get whole pages of up
# to a megabyte, and a time limit per input that a linear reading of a megabyte (sanitized) stays far below
# and a reading whose time grows with the square of the page soon passes.
declare -A maxLen=([scanning]=4096 [catalogue]=512 [playlist]=8192 [transfer]=8192 [extractors]=8192
  [page_rules]=1048576)
declare -A timeLimit=([page_rules]=20)
for name in scanning catalogue playlist transfer extractors page_rules; do
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  log=build-fuzz/logs/$name.log
  flags=(-max_total_time="$seconds" -timeout="${timeLimit[$name]:-60}" -rss_limit_mb=4096 -print_final_stats=1
    -max_len="${maxLen[$name]}" -artifact_prefix="build-fuzz/findings/$name-")
  [ -f "fuzz/$name.dict" ] && flags+=(-dict="fuzz/$name.dict")
  if build-fuzz/fuzz_$name "${flags[@]}" "$corpus" "fuzz/corpus/$name" >"$log" 2>&1; then
    result=ok
  else
    result=FINDING
    status=1
    tail -n 60 "$log"
  fi
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log" | tail -n 1)
  total=$((total + ${runs:-0}))
  echo "fuzz_$name: ${runs:-0} executions in ${seconds} s: $result"
done
echo "fuzz total: $total executions"
exit $status
