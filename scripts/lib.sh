# Shared by the project's scripts: installing what the build needs, and the build folders.
# shellcheck shell=bash

NORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian packages the application and its tests need.
NORVANE_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-httpserver-dev qt6-l10n-tools
    qtkeychain-qt6-dev qcoro-qt6-dev libgl-dev zlib1g-dev libsecret-1-dev libicu-dev
    libqt6svg6 qt6-qpa-plugins
    libsecret-tools gnome-keyring dbus dbus-x11
    xvfb xauth openssl
    fonts-dejavu-core adwaita-icon-theme
    desktop-file-utils appstream man-db x11-utils clang-format lintian
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "norvane: need root (or sudo) to install: ${*: -1}" >&2
        return 1
    fi
}

# Installs the given Debian packages that are not installed yet; does nothing when all are there.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "norvane: installing ${missing[*]}" >&2
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# configure_and_build <build dir> <build type> [extra cmake args...]
configure_and_build() {
    local dir="$1" type="$2"
    shift 2
    cmake -S "$NORVANE_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
    cmake --build "$dir" --parallel "$(nproc)"
}
