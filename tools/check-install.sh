#!/bin/bash
# Installs the build tree into a scratch prefix and checks what a user gets:
# the program folder laid out as the build tree's (bin/ there), a link,
# desktop entry and icon for each program built, and each program starting
# from a read-only prefix with its files going to the user's own folders.
#   tools/check-install.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log"; exit 1; }
program_dir=$prefix/lib/copiva
[ -d "$program_dir" ] || program_dir=$(dirname "$(find "$prefix" -name twainmap.dat | head -n 1)")

# Every file of the build tree's program folder is installed, but for the
# tests' private SANE folder, executables that are not programs (benchmarks)
# and what running the programs from the build tree writes there (the INI
# files of the Windows folder, the copier's lock there when the session has no
# folder of its own, the profiles the profile builder stores).
programs=(tovrin40 velkar32)
is_program() { local p; for p in "${programs[@]}"; do [ "$1" = "$p" ] && return 0; done; return 1; }
checked=0
while IFS= read -r -d '' file; do
  relative=${file#"$build/bin/"}
  case $relative in sane/* | data/profiles/*) continue ;; esac
  [[ $relative =~ ^windows/[^/]+\.([iI][nN][iI]|lock)$ ]] && continue
  name=$(basename "$relative")
  if [ -x "$file" ] && [[ ! $name =~ \.(so|dll|DLL)$ ]] && ! is_program "$name"; then continue; fi
  checked=$((checked + 1))
  [ -e "$program_dir/$relative" ] || fail "not installed: $relative"
done < <(find "$build/bin" -type f -print0)
[ "$checked" -gt 0 ] || fail "nothing to compare in $build/bin"
[ ! -e "$program_dir/sane" ] || fail "the tests' SANE folder is installed"

for program in "${programs[@]}"; do
  [ -e "$build/bin/$program" ] || { echo "skip: $program is not built"; continue; }
  [ -x "$prefix/bin/$program" ] || fail "no $prefix/bin/$program"
  desktop=$prefix/share/applications/copiva-$program.desktop
  grep -qx "Exec=\"$prefix/bin/$program\"" "$desktop" || fail "$desktop does not start $program"
  [ -f "$prefix/share/icons/hicolor/scalable/apps/copiva-$program.svg" ] || fail "no icon for $program"

  home=$scratch/home-$program
  mkdir -p "$home" "$scratch/runtime" "$scratch/no-scanners"
  chmod 700 "$scratch/runtime"
  before=$(find "$prefix" -printf '%P %y %s %T@\n' | sort)
  run=(env -i HOME="$home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$scratch/runtime"
    CUPS_SERVER=/nonexistent/cups.sock SANE_CONFIG_DIR="$scratch/no-scanners")
  # Started from a read-only prefix as an installation under /usr is to its
  # users; a program that is still running after a few seconds has started.
  if [ "$(id -u)" -eq 0 ]; then
    set +e
    "${run[@]}" unshare -m sh -c 'mount --make-rprivate / && mount --bind "$1" "$1" &&
      mount -o remount,bind,ro "$1" && exec timeout 5 "$1/bin/$2"' sh "$prefix" "$program" >"$scratch/run.log" 2>&1
    rc=$?
    set -e
    [ -d "$home/.config/copiva" ] || fail "$program kept no files in ~/.config/copiva"
    [ "$before" = "$(find "$prefix" -printf '%P %y %s %T@\n' | sort)" ] || fail "$program wrote under the prefix"
  else
    echo "not root: $program starts from a writable prefix"
    set +e
    "${run[@]}" timeout 5 "$prefix/bin/$program" >"$scratch/run.log" 2>&1
    rc=$?
    set -e
  fi
  if [ "$rc" -ne 124 ] && [ "$rc" -ne 0 ]; then
    cat "$scratch/run.log"
    fail "$program ended with $rc"
  fi
done

if [ "$failures" -gt 0 ]; then
  echo "$failures install check(s) failed"
  exit 1
fi
echo "install layout: $checked files as in the build tree"
