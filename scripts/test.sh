#!/usr/bin/env bash
# Installs what is missing, builds, runs every test, then fuzzes for a short fixed time
# (QUORPBX_FUZZ_SECONDS per target, 20 by default; 0 skips it).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
"$top/scripts/check-packages.sh" "${QUORPBX_BUILD_DIR:-$top/build}"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
build=${QUORPBX_BUILD_DIR:-$top/build}
cd "$build"
set +e
ctest --output-on-failure -j"${QUORPBX_JOBS:-$(nproc)}" "$@" 2>&1 | tee "$build/ctest.log"
status=${PIPESTATUS[0]}
set -e

# The fuzz targets need clang and a build of their own; their output goes to log files so that the test
# summary stays readable, and a failure shows the end of its log.
fuzz_passed=0
fuzz_failed=0
seconds=${QUORPBX_FUZZ_SECONDS:-20}
if [ "$seconds" != 0 ] && command -v clang++ >/dev/null; then
  fbuild=${QUORPBX_FUZZ_BUILD_DIR:-$top/build-fuzz}
  mkdir -p "$fbuild"
  echo "fuzz: building in $fbuild"
  if cmake -S "$top" -B "$fbuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DQUORPBX_FUZZ=ON -DBUILD_TESTING=OFF -DQUORPBX_BENCH=OFF >"$fbuild/configure.log" 2>&1 &&
    cmake --build "$fbuild" -j"${QUORPBX_JOBS:-$(nproc)}" --target quor_fuzz >"$fbuild/build.log" 2>&1; then
    for target in "$fbuild"/bin/fuzz_*; do
      [ -x "$target" ] || continue
      name=$(basename "$target")
      corpus="$fbuild/corpus-$name"
      mkdir -p "$corpus"
      if (cd "$fbuild" && "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "$corpus" \
          >"$fbuild/$name.log" 2>&1); then
        fuzz_passed=$((fuzz_passed + 1))
        echo "fuzz: $name passed ($(grep -o 'Done [0-9]* runs' "$fbuild/$name.log" | tail -1))"
      else
        fuzz_failed=$((fuzz_failed + 1))
        echo "fuzz: $name FAILED, end of $fbuild/$name.log:"
        tail -40 "$fbuild/$name.log" || true
      fi
    done
  else
    fuzz_failed=$((fuzz_failed + 1))
    echo "fuzz: build FAILED, end of its log:"
    tail -40 "$fbuild/configure.log" "$fbuild/build.log" 2>/dev/null || true
  fi
fi

# One closing line for tests and fuzz targets together.
total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$build/ctest.log" | tail -1)
failed=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of.*/\1/p' "$build/ctest.log" | tail -1)
total=${total:-0}
failed=${failed:-0}
echo "total: $((total - failed + fuzz_passed)) passed, $((failed + fuzz_failed)) failed"
if [ "$status" -ne 0 ] || [ "$fuzz_failed" -ne 0 ]; then
  exit 1
fi
