#!/usr/bin/env bash
# Builds Pagora and renders the main window into docs/screenshot.png on a virtual display.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh" "$here/build"
mkdir -p "$here/docs"
xvfb-run -a -s "-screen 0 1280x800x24" "$here/build/tools/pagora_screenshot" "$here/docs/screenshot.png"
echo "wrote docs/screenshot.png"
