#!/usr/bin/env bash
# What a user installs, checked from the outside:
#   install_test.sh install BUILD_DIR VERSION   the install rules, with a prefix and DESTDIR
#   install_test.sh deb BUILD_DIR VERSION       the Debian package, unpacked with dpkg-deb
# Either way the installed files are looked at and the installed program
# must answer --version. Exit 77 (skipped) with the reason when a tool is
# missing.
set -euo pipefail
kind=$1
build=$2
version=$3

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

case $kind in
  install)
    prefix=/opt/vellumark-test
    DESTDIR="$scratch/staged" cmake --install "$build" --prefix "$prefix" >"$scratch/log" ||
      { cat "$scratch/log"; fail "cmake --install"; }
    root="$scratch/staged$prefix"
    ;;
  deb)
    for tool in dpkg-deb dpkg-shlibdeps file; do
      command -v "$tool" >/dev/null || skip "$tool is not installed (apt-get install dpkg-dev file)"
    done
    # The package of this tree, made in a scratch folder so that the test
    # leaves build/packages as `make deb` left it.
    (cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/log" 2>&1) ||
      { cat "$scratch/log"; fail "cpack"; }
    deb=$(find "$scratch/out" -maxdepth 1 -name 'vellumark_*.deb' | head -n 1)
    [ -n "$deb" ] || { cat "$scratch/log"; fail "cpack made no vellumark_*.deb"; }
    [ "$(dpkg-deb -f "$deb" Package)" = vellumark ] || fail "Package is not vellumark"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "Version is not $version-1"
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    # Worked out by dpkg-shlibdeps from what the program links.
    for library in libc6 libtinfo6; do
      [[ $depends == *"$library"* ]] || fail "Depends names no $library: $depends"
    done
    dpkg-deb -x "$deb" "$scratch/staged"
    root="$scratch/staged/usr"
    ;;
  *)
    fail "unknown kind $kind"
    ;;
esac

for file in bin/vellumark share/man/man1/vellumark.1.gz share/doc/vellumark/README.md; do
  [ -f "$root/$file" ] || fail "$file is not installed (under $root)"
done
[ -x "$root/bin/vellumark" ] || fail "bin/vellumark is not executable"
gzip -t "$root/share/man/man1/vellumark.1.gz" || fail "the manual page is not a gzip file"
zcat "$root/share/man/man1/vellumark.1.gz" | grep -q "^\.TH VELLUMARK 1 .*\"vellumark $version\"" ||
  fail "the manual page does not carry version $version"

answer=$("$root/bin/vellumark" --version </dev/null)
[ "$answer" = "vellumark $version" ] || fail "installed program answered '$answer' to --version"
echo "installed under $root: $(cd "$root" && find . -type f | sort | tr '\n' ' ')"
echo "the installed program answers: $answer"
