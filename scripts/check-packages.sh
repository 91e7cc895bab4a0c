#!/usr/bin/env bash
# Proves that scripts/packages.txt lists every Debian package the configured build takes from the
# system: the CMake package files it loaded (the *_DIR entries of CMakeCache.txt that name a
# package folder) and the libraries it links from the system. Fails naming each owning package
# that the list lacks, so a missing line shows wherever the tests run, not only on a fresh machine.
# check-packages.sh [BUILD_DIR [PACKAGES_FILE]]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${QUORPBX_BUILD_DIR:-$top/build}}
list=${2:-$top/scripts/packages.txt}
cache="$build/CMakeCache.txt"
[ -f "$cache" ] || { echo "check-packages: $cache is missing (configure first)" >&2; exit 2; }
[ -f "$list" ] || { echo "check-packages: $list is missing" >&2; exit 2; }

files=()
# CMake package files: <Name>_DIR points at the folder of <Name>Config.cmake or <name>-config.cmake.
while IFS='=' read -r key dir; do
  name=${key%%_DIR:*}
  lower=$(printf '%s' "$name" | tr '[:upper:]' '[:lower:]')
  for f in "$dir/${name}Config.cmake" "$dir/${lower}-config.cmake"; do
    if [ -f "$f" ]; then files+=("$f"); break; fi
  done
done < <(grep -E '^[A-Za-z0-9_.+-]+_DIR:(PATH|STRING|FILEPATH|UNINITIALIZED)=/' "$cache" | grep -v "=$build")

# Libraries linked from the system: absolute paths and -l names on the link lines of the build.
linked=$(find "$build" -name build.ninja -o -name link.txt | xargs cat 2>/dev/null |
  grep -oE '(^|[ "])(/(usr/)?lib[^ "]*\.(so[.0-9]*|a)|-l[A-Za-z0-9_+.-]+)' | tr -d ' "' | sort -u || true)
for l in $linked; do
  case "$l" in
    -l*)
      # The compiler's own runtime (libstdc++, libm, libc, pthread) comes with the toolchain.
      case "$l" in -lstdc++|-lm|-lc|-lgcc*|-lpthread|-ldl|-lrt) continue ;; esac
      f=$(${CXX:-c++} -print-file-name="lib${l#-l}.so")
      [ "$f" != "lib${l#-l}.so" ] && files+=("$f") ;;
    *) files+=("$l") ;;
  esac
done
[ ${#files[@]} -gt 0 ] || { echo "check-packages: the build loaded nothing from the system?" >&2; exit 2; }

# Owners by dpkg -S. dpkg knows a file under the path it installed it to, which on a merged /usr
# may be the /lib form or the target of a link: those forms are asked for in a second call, for
# the files the first did not find.
mapfile -t files < <(printf '%s\n' "${files[@]}" | sort -u)
declare -A ownerOf=()
askDpkg() {
  local line
  while IFS= read -r line; do
    case "$line" in *": /"*) ownerOf[${line#*: }]=${line%%: /*} ;; esac
  done < <(dpkg -S "$@" 2>/dev/null || true)
}
askDpkg "${files[@]}"
forms=()
for f in "${files[@]}"; do
  [ -n "${ownerOf[$f]:-}" ] || forms+=("${f#/usr}" "/usr${f}" "$(readlink -f "$f")")
done
[ ${#forms[@]} -eq 0 ] || askDpkg $(printf '%s\n' "${forms[@]}" | sort -u)
owners=()
unknown=()
for f in "${files[@]}"; do
  owner=""
  for candidate in "$f" "${f#/usr}" "/usr${f}" "$(readlink -f "$f")"; do
    owner=${ownerOf[$candidate]:-}
    [ -n "$owner" ] && break
  done
  if [ -z "$owner" ]; then unknown+=("$f"); continue; fi
  # "a, b: path" when several packages share the file: any of them listed will do.
  owners+=("$(printf '%s' "$owner" | sed 's/:[a-z0-9]*//g; s/, /|/g')")
done

mapfile -t wanted < <(grep -v -E '^\s*(#|$)' "$list" | sed 's/[[:space:]]*$//')
missing=()
for o in $(printf '%s\n' "${owners[@]}" | sort -u); do
  hit=0
  IFS='|' read -ra alts <<<"$o"
  for a in "${alts[@]}"; do
    for w in "${wanted[@]}"; do [ "$a" = "$w" ] && hit=1; done
  done
  [ $hit = 1 ] || missing+=("${alts[0]}")
done
for f in ${unknown[@]+"${unknown[@]}"}; do
  echo "check-packages: no Debian package owns $f" >&2
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "check-packages: $list lacks: ${missing[*]}" >&2
  exit 1
fi
[ ${#unknown[@]} -eq 0 ] || exit 1
echo "check-packages: every package the build uses is listed (${#files[@]} files checked)"
