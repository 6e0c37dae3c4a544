#!/usr/bin/env bash
# Installs the build into a throw-away prefix and checks that the desktop entry, icon and AppStream
# metainfo land where the freedesktop specifications look for them, agree with each other and pass the
# validators that distributions run.
#   check-install.sh <cmake> <build dir> <project version>
set -euo pipefail
cmake="$1" build="$2" version="$3"
app_id=org.norvane.Norvane

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in desktop-file-validate appstreamcli man; do
    command -v "$tool" >/dev/null || fail "$tool is missing (Debian packages desktop-file-utils, appstream, man-db)"
done

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
prefix="$root/usr"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

desktop="$prefix/share/applications/$app_id.desktop"
icon="$prefix/share/icons/hicolor/scalable/apps/$app_id.svg"
metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
[ -x "$prefix/bin/norvane" ] || fail "bin/norvane is not installed as an executable"
manpage="$prefix/share/man/man1/norvane.1.gz"
for file in "$desktop" "$icon" "$metainfo" "$manpage" "$prefix/share/doc/norvane/copyright" \
            "$prefix/share/doc/norvane/changelog.gz"; do
    [ -s "$file" ] || fail "missing ${file#"$root"/}"
done

# Errors and warnings fail; hints (two main categories, as asked for) do not.
report="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop-file-validate: $report"
if grep -E ': (error|warning):' <<<"$report"; then fail "desktop-file-validate complained"; fi
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejected the metainfo"
# The tree check also ties the metainfo to the installed desktop entry and icon.
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli rejected the installed tree"

entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Name)" = Norvane ] || fail "Name is '$(entry Name)'"
[ "$(entry Exec)" = norvane ] || fail "Exec '$(entry Exec)' is not the installed binary"
[ "$(entry Icon)" = "$app_id" ] || fail "Icon '$(entry Icon)' is not the installed icon's name"
[ "$(entry Categories)" = "Network;Settings;" ] || fail "Categories is '$(entry Categories)'"
# Qt's xcb plugin names the window class after the application name.
[ "$(entry StartupWMClass)" = Norvane ] || fail "StartupWMClass is '$(entry StartupWMClass)'"
[ -n "$(entry Comment)" ] || fail "no Comment"

grep -q "<id>$app_id</id>" "$metainfo" || fail "metainfo id is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" \
    || fail "metainfo does not launch $app_id.desktop"
# The newest release is this version, and the manual page and changelog say the same.
first_release="$(grep -m1 -o '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)"
[ "$first_release" = "$version" ] || fail "the metainfo's newest release is '$first_release', not $version"
LC_ALL=C grep -q "^\.TH NORVANE 1 \"[0-9-]*\" \"Norvane $version\"" <(gzip -dc "$manpage") \
    || fail "the manual page is not the one of version $version"
man --warnings -E UTF-8 -l "$manpage" >/dev/null 2>"$root/man.log" || fail "man cannot show the manual page"
[ ! -s "$root/man.log" ] || fail "the manual page has errors: $(cat "$root/man.log")"
gzip -dc "$prefix/share/doc/norvane/changelog.gz" | head -n1 | grep -q "^norvane ($version) " \
    || fail "the changelog's newest entry is not $version"
# Software centres show the project's address and its screenshots, which lie under that address.
homepage="$(sed -n 's|.*<url type="homepage">\(https://[^<]*\)</url>.*|\1|p' "$metainfo")"
[ -n "$homepage" ] || fail "the metainfo names no https homepage"
grep -q '<screenshot type="default">' "$metainfo" || fail "the metainfo has no default screenshot"
while read -r image; do
    [[ "$image" == "$homepage"*.png ]] || fail "screenshot $image is not a PNG under $homepage"
done < <(sed -n 's|.*<image>\([^<]*\)</image>.*|\1|p' "$metainfo")
grep -q '<svg' "$icon" || fail "the icon is not an SVG"
echo "installed layout OK"
