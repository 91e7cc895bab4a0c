#!/usr/bin/env bash
# Installs what is missing, builds, creates the demo site with an embedded database when
# there is none ($QUORPBX_DEMO_DIR, default ./demo-site) and starts the main job on it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
bin=${QUORPBX_BUILD_DIR:-$top/build}/bin
site=${QUORPBX_DEMO_DIR:-$top/demo-site}
mkdir -p "$site/Log"
site=$(cd "$site" && pwd)
if [ ! -f "$site/hospital.fdb" ]; then
  "$bin/quorpbx-createdb" "$site/hospital.fdb"
fi
echo "demo site: $site"
echo "database:  $site/hospital.fdb (embedded)"
