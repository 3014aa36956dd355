#!/usr/bin/env bash
# Configures and builds Zelvo in build/ at the repository root.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The project's own builds treat warnings as errors and go through ccache; both are ours, not the builder's.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVO_WERROR=ON "${launcher[@]}" >/dev/null
cmake --build build -j "$(nproc)"
