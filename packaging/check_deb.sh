#!/bin/sh
# Checks a codemend .deb: it unpacks into a temporary root, the unpacked program answers
# --version, the manual page and Debian's doc files are in place, Depends names the
# libraries the program links.
#   check_deb.sh DEB           checks DEB, then runs lintian on it when lintian is installed
#   check_deb.sh --pack BUILD  packs the build folder BUILD with CPack into a temporary
#                              folder first, and checks that package (no lintian)
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "check_deb: $*" >&2; exit 1; }

lint=yes
if [ "$1" = --pack ]; then
  cpack -G DEB --config "$2/CPackConfig.cmake" -B "$work/out" >/dev/null || fail "cpack failed"
  set -- "$work"/out/codemend_*.deb
  lint=no
fi
deb=$1
root=$work/root
mkdir "$root"

dpkg-deb -x "$deb" "$root"
version=$(dpkg-deb -f "$deb" Version)
first_line=$("$root/usr/bin/codemend" --version | head -n 1)
[ "$first_line" = "codemend ${version%-*}" ] || fail "--version gives '$first_line'"
for file in usr/share/man/man1/codemend.1.gz usr/share/doc/codemend/copyright \
            usr/share/doc/codemend/changelog.Debian.gz usr/share/doc/codemend/README.md; do
  [ -f "$root/$file" ] || fail "$file is missing"
done
for library in libc6 libstdc++6 libtinfo6; do
  dpkg-deb -f "$deb" Depends | grep -q "$library" || fail "Depends lacks $library"
done
echo "check_deb: $(basename "$deb") unpacks and runs: $first_line"

[ $lint = yes ] || exit 0
if command -v lintian >/dev/null; then
  lintian --display-info "$deb" || fail "lintian reports errors"
else
  echo "check_deb: lintian is not installed (make deb-tools installs it); not run"
fi
