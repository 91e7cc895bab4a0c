#!/usr/bin/env bash
# Installs what is missing, builds, creates the demo site with an embedded database when
# there is none ($QUORPBX_DEMO_DIR, default ./demo-site) and starts the main job on it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
"$top/scripts/check-packages.sh" "${QUORPBX_BUILD_DIR:-$top/build}"
bin=${QUORPBX_BUILD_DIR:-$top/build}/bin
site=${QUORPBX_DEMO_DIR:-$top/demo-site}
mkdir -p "$site/Log"
site=$(cd "$site" && pwd)
if [ ! -f "$site/hospital.fdb" ]; then
  "$bin/quorpbx-createdb" "$site/hospital.fdb"
fi
echo "demo site: $site"
echo "database:  $site/hospital.fdb (embedded)"
# The importer of module 1 on the demo site: file import from "$site/import". With
# QUORPBX_DEMO_ONCE=1 it imports what is there and ends; otherwise it keeps running.
# The site folder is also the administration program's program folder (QUORPBX_HOME): it holds
# the invoice layouts and the archive of printed invoices ("Rechnung/").
if [ ! -f "$site/.demo-filled" ]; then
  "$bin/quorpbx-demosite" "$site/hospital.fdb" "$site/import" "$site"
  touch "$site/.demo-filled"
elif [ ! -f "$site/RechnungT1.form" ] || [ ! -f "$site/quorPBX.lng" ]; then
  "$bin/quorpbx-demosite" --layouts "$site"
fi
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
once=()
[ "${QUORPBX_DEMO_ONCE:-0}" = 1 ] && once=(--once)
cd "$site"
status=0
QUORPBX_START_WAIT_MS=${QUORPBX_START_WAIT_MS:-0} QUORPBX_NO_DIALOGS=1 \
  "$bin/quorPBXImp" /I=1 "/D=$site/hospital.fdb" /N=SYSDBA /P=masterkey "${once[@]}" || status=$?
if [ "$status" -ne 0 ]; then
  echo "demo: the importer failed (exit status $status); see $site/Log/" >&2
fi
# What was billed so far, also after a failed import.
if [ -f "$site/hospital.fdb" ]; then
  "$bin/quorpbx-demosite" --report "$site/hospital.fdb" || { r=$?; [ "$status" -ne 0 ] || status=$r; }
fi
exit "$status"
