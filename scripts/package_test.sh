#!/usr/bin/env bash
# Builds the Debian package from a fresh Release build and checks it the way
# Debian and the freedesktop tools do: lintian (no error), the desktop entry,
# the AppStream metainfo, the programs and manual pages unpacked from the
# package. Called by scripts/test.sh; needs what scripts/setup.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-package
jobs=$(nproc)
fail() {
  echo "package: $*" >&2
  exit 1
}

echo "== package"
rm -rf "$build"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$PWD"
fi
# Debian's compiler and linker flags with every hardening feature, as a
# Debian build of the package would use them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
  -DQUARNEL_BUILD_TESTS=OFF -DQUARNEL_BUILD_BENCH=OFF -DQUARNEL_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs" --target quarnel quarnel-calc quarnel-data
(cd "$build" && cpack -G DEB >/dev/null)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/quarnel_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $deb"
echo "package: built $deb"

depends=$(dpkg-deb -f "$deb" Depends)
for dep in fonts-ipafont-gothic fonts-ipafont-mincho libqt6widgets6 libqcustomplot2.1-qt6 libc6; do
  grep -q "$dep" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
# The plot is QCustomPlot's; Qt Charts is no longer used.
! grep -q "libqt6charts" <<<"$depends" || fail "Depends still names Qt Charts: $depends"

# Warnings are shown; an error fails the test.
lintian --fail-on error "$deb"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp"
root="$tmp/usr"
for f in bin/quarnel bin/quarnel-calc share/applications/quarnel.desktop \
  share/icons/hicolor/scalable/apps/quarnel.svg \
  share/icons/hicolor/16x16/apps/quarnel.png share/icons/hicolor/256x256/apps/quarnel.png \
  share/man/man1/quarnel.1.gz share/man/man1/quarnel-calc.1.gz \
  share/doc/quarnel/copyright share/doc/quarnel/changelog.gz; do
  [ -f "$root/$f" ] || fail "missing /usr/$f"
done

desktop-file-validate "$root/share/applications/quarnel.desktop"
appstreamcli validate --no-net "$root"/share/metainfo/*.metainfo.xml

# The unpacked programs, away from the build folder and without a display.
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
[ "$("${no_display[@]}" "$root/bin/quarnel-calc" --version)" = "quarnel-calc $version" ] ||
  fail "quarnel-calc --version"
[ "$("${no_display[@]}" "$root/bin/quarnel" --version)" = "Quarnel $version" ] ||
  fail "quarnel --version"
help=$("${no_display[@]}" "$root/bin/quarnel" --help)
grep -q -- "--version" <<<"$help" || fail "quarnel --help: $help"
design=$("$root/bin/quarnel-calc" --form bpf --char tw --ap 0.5 --as 40 --fo 1k --fb 200 \
  --ws 3 --z 50 2>/dev/null)
grep -q "^Order=" <<<"$design" || fail "no order report: $design"
grep -q "C 4" <<<"$design" || fail "no element listing: $design"

# Each manual page renders without a groff warning and has its sections.
for page in quarnel quarnel-calc; do
  text=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$root/share/man/man1/$page.1.gz" 2>"$tmp/man.err")
  [ ! -s "$tmp/man.err" ] || fail "man $page: $(cat "$tmp/man.err")"
  for section in NAME SYNOPSIS DESCRIPTION "SEE ALSO"; do
    grep -q "^$section" <<<"$text" || fail "man $page has no $section"
  done
  grep -q -- "--version" <<<"$text" || fail "man $page does not list --version"
done
calc_page=$(MANWIDTH=80 man -E UTF-8 -l "$root/share/man/man1/quarnel-calc.1.gz" 2>/dev/null)
for text in "OUTPUT FORMATS" EXAMPLES "Exit status" "--spice FILE" "4.7ｋ"; do
  grep -qF -- "$text" <<<"$calc_page" || fail "man quarnel-calc lacks '$text'"
done
echo "package: lintian, desktop entry, metainfo, programs and manual pages passed"
