#!/usr/bin/env bash
# Makes the Debian package of the build in a throw-away folder and checks its control fields and contents, then
# runs lintian on it: errors and warnings fail.
#   check-deb.sh <cpack> <build dir> <project version>
set -euo pipefail
cpack="$1" build="$2" version="$3"
app_id=org.norvane.Norvane

fail() { echo "FAIL: $*" >&2; exit 1; }
command -v dpkg-deb >/dev/null || { echo "dpkg-deb is missing"; exit 77; }
command -v dpkg-shlibdeps >/dev/null || fail "dpkg-shlibdeps is missing (Debian package dpkg-dev)"
command -v lintian >/dev/null || fail "lintian is missing (Debian package lintian)"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 \
    || { cat "$out/cpack.log" >&2; fail "cpack failed"; }
debs=("$out"/norvane_"$version"_*.deb)
[ -f "${debs[0]}" ] || fail "no norvane_${version}_<arch>.deb in $(ls "$out")"
deb="${debs[0]}"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = norvane ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
# A one-line summary, then the long text on continuation lines (no list separators leaking in).
description="$(field Description)"
[ "$(head -n1 <<<"$description")" = "Manage the proxy hosts and DNS records of your home network" ] \
    || fail "Description summary is '$(head -n1 <<<"$description")'"
[ "$(wc -l <<<"$description")" -ge 2 ] || fail "no long description"
if grep -q ';' <<<"$description"; then fail "Description has list separators: $description"; fi
depends="$(field Depends)"
# From dpkg-shlibdeps (linked libraries) and from the list (what is loaded at run time).
for dep in libqt6widgets6 libqt6gui6 libqt6network6 libqt6dbus6 libqt6svg6 libsecret-1-0; do
    grep -q "$dep" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

# Saving logins needs a Secret Service: each of Debian's providers is named, any one of them will do.
recommends="$(field Recommends)"
grep -qE '(^|, )gnome-keyring \| libkf5wallet-bin \| keepassxc(,|$)' <<<"$recommends" \
    || fail "Recommends does not offer every Secret Service provider as alternatives: $recommends"
homepage="$(sed -n 's|.*<url type="homepage">\([^<]*\)</url>.*|\1|p' "$source_dir/data/$app_id.metainfo.xml")"
[ -n "$homepage" ] && [ "$(field Homepage)" = "$homepage" ] \
    || fail "Homepage '$(field Homepage)' is not the metainfo's '$homepage'"

contents="$(dpkg-deb -c "$deb" | awk '{print $6}')"
for path in ./usr/bin/norvane ./usr/share/applications/$app_id.desktop \
            ./usr/share/icons/hicolor/scalable/apps/$app_id.svg ./usr/share/metainfo/$app_id.metainfo.xml \
            ./usr/share/doc/norvane/copyright ./usr/share/doc/norvane/changelog.gz \
            ./usr/share/man/man1/norvane.1.gz; do
    grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
# The changelog's newest entry is this version.
changelog="$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/norvane/changelog.gz | gzip -dc)"
# In the C locale, where a range is the ASCII letters whatever the user's collation (tr_TR leaves out "i").
LC_ALL=C grep -qE "^norvane \($version\) [a-z-]+; urgency=[a-z]+\$" <<<"$(head -n1 <<<"$changelog")" \
    || fail "the changelog starts with '$(head -n1 <<<"$changelog")'"

# Errors and warnings fail; informational tags (I:) do not.
status=0
report="$(lintian --tag-display-limit 0 "$deb" 2>&1)" || status=$?
if grep -E '^[EW]: ' <<<"$report"; then fail "lintian reports errors or warnings"; fi
[ "$status" -eq 0 ] || fail "lintian failed (exit status $status): $report"
echo "Debian package OK: $(basename "$deb")"
