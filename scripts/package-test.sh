#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, installs it on this machine (as
# root), runs the installed orvanec headless for one call of the demo board and once as
# a new user would (its program directory seeded from the installed files), then
# removes the package and checks that nothing of it is left. CI runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "package-test: run as root (it installs the package)"; exit 1; }
deb=$(bash scripts/package.sh build-package | tail -1)
echo "package-test: built $deb"

export DEBIAN_FRONTEND=noninteractive
dpkg-query -W -f='${Status}' lintian 2>/dev/null | grep -q "install ok installed" ||
  apt-get install -y -qq --no-install-recommends lintian >/dev/null
# Lintian's note on running as root says nothing of the package; any tag fails the run.
report=$(lintian --fail-on none "$deb" 2>&1 | grep -v '^running with root' || true)
if [ -n "$report" ]; then echo "package-test: lintian says:"; echo "$report"; exit 1; fi

apt-get install -y -qq "$deb" >/dev/null
files=$(dpkg -L orvane)
for f in /usr/bin/orvanec /usr/bin/orvhost /usr/bin/orvbbs /usr/share/applications/orvane.desktop; do
  [ -e "$f" ] || { echo "package-test: $f is not installed"; exit 1; }
done
libdir=$(dirname "$(dpkg -L orvane | grep '/liborvobj10.so$')")
for f in liborvplat.so liborvplat_qt.so ORVXFER.DLL MODEM.LST; do
  [ -e "$libdir/$f" ] || { echo "package-test: $libdir/$f is missing"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One dial of the demo board by the installed programs.
out=$(HOME="$work/demo-home" bash scripts/demo.sh /usr/bin 2>&1) || { echo "$out"; exit 1; }
grep -q "Welcome, guest." <<<"$out" || { echo "package-test: the demo call did not log in:"; echo "$out"; exit 1; }
echo "package-test: the installed orvanec called the demo board"

# A new user's first start: settings and program directory in their XDG places.
mkdir -p "$work/user/rt" && chmod 700 "$work/user/rt"
printf 'until title "Orvane"\nanswer ok\nclose\n' >"$work/first.drive"
env -u ORVANE_HOME -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$work/user" XDG_RUNTIME_DIR="$work/user/rt" ORVANE_BACKEND=headless \
  ORVANE_DRIVE="$work/first.drive" ORVANE_DRIVE_OUT="$work/first.out" \
  timeout 30 /usr/bin/orvanec || { echo "package-test: first start failed"; cat "$work/first.out"; exit 1; }
for f in .config/orvane/ORVANEC.INI .local/share/orvane/orvane.html; do
  [ -e "$work/user/$f" ] || { echo "package-test: a first start left no ~/$f"; cat "$work/first.out"; exit 1; }
done
echo "package-test: a first start seeded ~/.local/share/orvane and wrote ~/.config/orvane/ORVANEC.INI"

apt-get remove -y -qq orvane >/dev/null
left=()
while read -r f; do if [ -e "$f" ] && [ ! -d "$f" ]; then left+=("$f"); fi; done <<<"$files"
if [ -d "$libdir" ]; then left+=("$libdir"); fi
[ ${#left[@]} -eq 0 ] || { echo "package-test: left after removal: ${left[*]}"; exit 1; }
echo "package-test: removal left nothing behind"
