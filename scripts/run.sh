#!/usr/bin/env bash
# Installs what is missing, builds, and starts Zelvo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [ -x build/zelvo ]; then
  exec build/zelvo "$@"
fi
exec build/zelvo-get --help
