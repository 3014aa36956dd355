#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ and runs the whole
# test suite there. Any finding fails the run, also one in a program a test starts (zelvo-get, the probes):
# reports go to build-asan/sanitizer-reports/ and are printed at the end. Suppressions cover system libraries
# only (scripts/sanitize/*.supp, one line each saying why).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/setup.sh

flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
cmake --build build-asan -j "$(nproc)"

reports=$root/build-asan/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="suppressions=$root/scripts/sanitize/asan.supp:log_path=$reports/asan:detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitize/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1:suppressions=$root/scripts/sanitize/ubsan.supp"
export QT_QPA_PLATFORM=offscreen
# libdbus autolaunches a session bus by forking from whatever thread asks (the audio library libmpv starts);
# a fork from a threaded process can deadlock in the sanitizer's allocator. No bus is needed here.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/zelvo-sanitize-bus
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

# The player's on-screen tests load the GL driver under Xvfb, which is unloaded before the leak check runs:
# its allocations then show with no library to match a suppression. Those run without the leak check,
# every other check on.
gl_tests='^(player_(view|page)_tests|app\.start_video)$'
status=0
(cd build-asan && ctest --output-on-failure -j "$(nproc)" --timeout 600 -E "$gl_tests") || status=1
(cd build-asan && ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" ctest --output-on-failure --timeout 600 -R "$gl_tests") ||
  status=1
if compgen -G "$reports/*" >/dev/null; then
  echo "Sanitizer findings:"
  cat "$reports"/*
  status=1
fi
exit $status
