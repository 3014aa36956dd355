#!/usr/bin/env bash
# Fails when a tracked C++ file under src/, tests/, bench/ or fuzz/ is not laid out as .clang-format says.
# Tables laid out by hand are kept between "// clang-format off" and "// clang-format on".
set -euo pipefail
cd "$(dirname "$0")/.."
if ! git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' \
  'fuzz/*.h' | xargs -0 -r clang-format --dry-run --Werror; then
  echo "Not formatted as .clang-format says (see above): clang-format -i FILE puts a file right." >&2
  exit 1
fi
