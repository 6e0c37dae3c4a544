#!/usr/bin/env bash
# Starts the installed application on a private X server and checks that its main window's WM_CLASS is the
# StartupWMClass of the installed desktop entry, so that docks group the window with its launcher.
#   check-window-class.sh <cmake> <build dir>
set -euo pipefail
cmake="$1" build="$2"
app_id=org.norvane.Norvane

for tool in xvfb-run xprop xwininfo; do
    command -v "$tool" >/dev/null || { echo "$tool is missing; skipped"; exit 77; }
done

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
"$cmake" --install "$build" --prefix "$root/usr" >/dev/null
expected="$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/$app_id.desktop")"
[ -n "$expected" ] || { echo "FAIL: the desktop entry has no StartupWMClass" >&2; exit 1; }

# The application runs with a throw-away home and no session bus, so it touches no settings or keychain.
mkdir -p "$root/home"
cat >"$root/probe.sh" <<'PROBE'
set -u
"$NORVANE_BIN" >/dev/null 2>&1 &
app=$!
class=""
for _ in $(seq 1 300); do
    for window in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
        xwininfo -id "$window" | grep -q 'Map State: IsViewable' || continue
        class="$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = //p')"
        [ -n "$class" ] && break 2
    done
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
kill "$app" 2>/dev/null
wait "$app" 2>/dev/null
echo "$class"
PROBE
class="$(env -i PATH="$PATH" HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" \
    XDG_DATA_HOME="$root/home/.local/share" XDG_CACHE_HOME="$root/home/.cache" XDG_RUNTIME_DIR="$root" \
    DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=xcb NORVANE_BIN="$root/usr/bin/norvane" \
    xvfb-run -a -s "-screen 0 1280x800x24" bash "$root/probe.sh")"
[ -n "$class" ] || { echo "FAIL: no mapped window with a WM_CLASS appeared" >&2; exit 1; }
# WM_CLASS is "instance", "class"; the class is what StartupWMClass names.
[ "$class" = "\"norvane\", \"$expected\"" ] || { echo "FAIL: WM_CLASS $class, desktop entry $expected" >&2; exit 1; }
echo "window class OK: $class"
