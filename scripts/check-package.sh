#!/usr/bin/env bash
# Builds the Debian package with scripts/package.sh and checks it: lintian has
# no error, it holds every file it must, and the programs, the launcher entry,
# the AppStream metadata and the bash completion work from its extracted copy.
set -euo pipefail
cd "$(dirname "$0")/.."

deb=$(scripts/package.sh | tail -n 1)
echo "package: $deb"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
# Prints MESSAGE when the section that started with `failed` at BEFORE found nothing.
passed() { [ "$failed" -eq "$1" ] && echo "$2"; return 0; }

echo "-- lintian"
status=0
lintian --display-info --fail-on error "$deb" >"$work/lintian.txt" 2>&1 || status=$?
# lintian's advice against running as root is no finding about the package.
grep -v 'running with root privileges is not recommended' "$work/lintian.txt" || true
if [ "$status" -ne 0 ] || grep -q '^E:' "$work/lintian.txt"; then
  fail "lintian reports errors (exit status $status)"
fi

echo "-- contents"
before=$failed
version=$(dpkg-deb --field "$deb" Version)
id=io.github.marvek.marvek_win
dpkg-deb --contents "$deb" | awk '{ print $NF }' | sed 's|^\./||' >"$work/contents.txt"
expected=(
  usr/bin/marvek-win
  usr/bin/marvek-scan
  "usr/share/applications/$id.desktop"
  "usr/share/metainfo/$id.metainfo.xml"
  usr/share/icons/hicolor/scalable/apps/marvek-win.svg
  usr/share/man/man1/marvek-scan.1.gz
  usr/share/man/man1/marvek-win.1.gz
  usr/share/bash-completion/completions/marvek-scan
  usr/share/doc/marvek-win/copyright
  usr/share/doc/marvek-win/changelog.gz
)
for size in 16 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/marvek-win.png")
done
for path in "${expected[@]}"; do
  grep -qxF "$path" "$work/contents.txt" || fail "the package lacks /$path"
done
passed "$before" "all ${#expected[@]} files present"

root=$work/root
dpkg-deb -x "$deb" "$root"

echo "-- icons"
before=$failed
for size in 16 24 32 48 64 128 256; do
  file "$root/usr/share/icons/hicolor/${size}x${size}/apps/marvek-win.png" | grep -q "PNG image data, $size x $size," ||
    fail "the ${size}x${size} icon is not a $size px PNG"
done
passed "$before" "7 sizes, each of its size"

echo "-- programs"
before=$failed
for program in marvek-scan marvek-win; do
  if ldd "$root/usr/bin/$program" | grep 'not found'; then
    fail "$program needs a library that is missing"
  fi
done
# The window runs until it is closed: still running after 3 s is a start.
status=0
XDG_RUNTIME_DIR=$work timeout 3 "$root/usr/bin/marvek-win" -platform offscreen >"$work/win.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || { fail "marvek-win ended with status $status at start:"; cat "$work/win.log"; }
scan=$root/usr/bin/marvek-scan
[ "$("$scan" --version)" = "marvek-scan $version" ] || fail "marvek-scan --version does not print marvek-scan $version"
printf '\0\0\0\0\0' >"$work/before.sav"
printf '\0\0\5\0\0' >"$work/after.sav"
status=0
"$scan" --width 2 --difference "$work/before.sav" "$work/after.sav" "$work/report.txt" || status=$?
printf '"# Offset File1 File2"\r\n1,1,0,1280\r\n2,2,0,5\r\n' >"$work/expected.txt"
if [ "$status" -ne 0 ] || ! cmp -s "$work/report.txt" "$work/expected.txt"; then
  fail "marvek-scan --difference: exit status $status, report:"
  od -c "$work/report.txt" 2>/dev/null || true
fi
status=0
"$scan" --zero 0 "$work/before.sav" "$work/before.sav" "$work/none.txt" || status=$?
[ "$status" -eq 1 ] && [ ! -e "$work/none.txt" ] || fail "marvek-scan --zero 0 without a match: exit status $status"
passed "$before" "libraries found; marvek-win starts; marvek-scan $version reports as expected"

echo "-- desktop entry and AppStream"
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
appstreamcli validate-tree --no-net --pedantic "$root" || fail "appstreamcli validate-tree"

echo "-- manual pages"
before=$failed
for page in marvek-scan marvek-win; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
done
zcat "$root/usr/share/man/man1/marvek-scan.1.gz" | grep -q -- '\\-\\-difference' || fail "marvek-scan(1) lacks the options"
passed "$before" "2 pages, no warning from man"

echo "-- bash completion"
completion/test-completion.sh "$root/usr/share/bash-completion/completions/marvek-scan" "$scan" || fail "bash completion"

if [ "$failed" -ne 0 ]; then
  echo "package check: FAILED"
  exit 1
fi
echo "package check: $deb passed"
