#!/usr/bin/env bash
# Installs the Debian packages Pagora needs (only those missing), then configures and builds it.
# Usage: [PAGORA_TARGETS="pagora ..."] scripts/setup.sh [build-folder] [extra cmake arguments...]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
shift || true

packages=(
    cmake g++ make
    qt6-base-dev libqscintilla2-qt6-dev libtidy-dev qt6-webengine-dev qt6-httpserver-dev qt6-websockets-dev
    qt6-translations-l10n libgl1-mesa-dri xvfb xauth fonts-noto-cjk
    clang-14 libclang-rt-14-dev clang-format-14
    pkg-config libsodium-dev libpcre2-dev libssl-dev libqt6sql6-sqlite libqt6sql6-psql postgresql haproxy
    desktop-file-utils appstream libxml2-utils shared-mime-info dpkg-dev lintian
    qt6-declarative-dev libgumbo-dev
)
# node (with its own npm) runs the build's npm steps; install Debian's only when there is none,
# since another node may already be there and Debian's npm package would conflict with it.
command -v node >/dev/null || packages+=(nodejs)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The JavaScript and data packed into the program, exactly as package-lock.json pins them. A
# copy of the lock file marks an installed node_modules, so that a later run needs no network.
stamp="$here/node_modules/.installed-package-lock.json"
if ! cmp -s "$here/package-lock.json" "$stamp"; then
    if ! command -v npm >/dev/null; then
        echo "npm is missing: install a Node.js that ships npm, then run this again." >&2
        exit 1
    fi
    if ! (cd "$here" && npm ci --no-audit --no-fund --loglevel=error >/dev/null); then
        echo "npm ci failed in $here (see above)." >&2
        exit 1
    fi
    cp "$here/package-lock.json" "$stamp"
fi

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
# PAGORA_TARGETS (space-separated) builds only those targets; otherwise everything.
targets=()
for t in ${PAGORA_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
