#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
cd "${QUORPBX_BUILD_DIR:-$top/build}"
ctest --output-on-failure -j"${QUORPBX_JOBS:-$(nproc)}" "$@"
