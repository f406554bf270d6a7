#!/usr/bin/env bash
# Sets up and builds Pagora, then starts the editor.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# Only the editor itself: no tests or benchmarks.
PAGORA_TARGETS=pagora "$here/scripts/setup.sh" "$here/build"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting Pagora on a virtual display (xvfb-run)."
    exec xvfb-run -a "$here/build/src/pagora" "$@"
fi
exec "$here/build/src/pagora" "$@"
