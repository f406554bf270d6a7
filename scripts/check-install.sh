#!/usr/bin/env bash
# Installs Pagora into a throwaway folder (DESTDIR) and checks the installed tree: desktop entry,
# AppStream metainfo, MIME types, every icon size, manual page, Qt translation. Then runs the
# installed program headless: --help, --version, a project and a page given on the command line,
# and two files; the preview must land in the per-user folder and nothing may be written into the
# prefix. With --deb it also builds the Debian package, checks the unpacked package the same way
# and runs lintian, which must report no errors.
# Usage: scripts/check-install.sh [build-folder] [--deb]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build"
deb=false
for arg in "$@"; do
    case "$arg" in
    --deb) deb=true ;;
    *) build="$arg" ;;
    esac
done
id=io.github.pagora.Pagora
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# PNG width and height from the IHDR chunk.
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d\n", $3 * 256 + $4, $7 * 256 + $8 }'
}

check_tree() {
    local prefix="$1"
    echo "-- installed tree in $prefix"
    for exe in pagora pagora-server; do
        [ -x "$prefix/bin/$exe" ] || fail "bin/$exe missing"
    done
    local desktop="$prefix/share/applications/$id.desktop"
    desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
    grep -qx 'Exec=pagora %f' "$desktop" || fail "desktop entry does not start 'pagora %f'"
    grep -qx 'MimeType=application/x-pagora-project;' "$desktop" || fail "desktop entry MimeType"
    grep -qx "Icon=$id" "$desktop" || fail "desktop entry Icon"
    appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$work/appstream.log" ||
        { cat "$work/appstream.log"; fail "appstreamcli validate"; }
    local mime="$prefix/share/mime/packages/$id.xml"
    xmllint --noout "$mime" || fail "MIME XML is not well-formed"
    rm -rf "$work/mime" && mkdir -p "$work/mime/packages" && cp "$mime" "$work/mime/packages/"
    update-mime-database "$work/mime" >/dev/null 2>&1 || fail "update-mime-database"
    grep -q 'application/x-pagora-project:\*\.pgj' "$work/mime/globs2" || fail "*.pgj not declared"
    grep -q 'application/x-pagora-page:\*\.pgw' "$work/mime/globs2" || fail "*.pgw not declared"
    for size in 16 22 24 32 48 64 128 256; do
        local png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
        [ -f "$png" ] && [ "$(png_size "$png")" = "${size}x${size}" ] || fail "icon $png missing or wrong size"
    done
    xmllint --noout "$prefix/share/icons/hicolor/scalable/apps/$id.svg" || fail "scalable icon"
    zcat "$prefix/share/man/man1/pagora.1.gz" | grep -q '^\.TH PAGORA 1' || fail "manual page"
    [ -f "$prefix/share/pagora/translations/qtbase_zh_CN.qm" ] || fail "Qt's Chinese translation"
    # Both trees are installed for /usr.
    grep -qx 'ExecStart=/usr/bin/pagora-server --config /etc/pagora-server.conf' \
        "$prefix/share/doc/pagora/examples/pagora-server.service" || fail "server's systemd unit"
}

run_installed() {
    local prefix="$1" home="$work/home"
    echo "-- running $prefix/bin/pagora"
    rm -rf "$home" && mkdir -p "$home/run" && chmod 0700 "$home/run"
    local out
    # No display at all: these two must not start the interface.
    out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/pagora" --help)" ||
        fail "--help exits with $?"
    [[ "$out" == 用法：pagora* ]] || fail "--help prints: $out"
    out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/pagora" --version)" ||
        fail "--version exits with $?"
    [[ "$out" == "pagora "[0-9]* ]] || fail "--version prints: $out"
    local status=0
    "$prefix/bin/pagora" --bogus >/dev/null 2>&1 || status=$?
    [ "$status" -eq 2 ] || fail "an unknown option exits with $status, not 2"

    printf 'Demo\r\nGB2312\r\n%s\r\n' "$work/demo.pgw" >"$work/demo.pgj"
    printf '<p>from the project</p>\r\n' >"$work/demo.pgw"
    printf '<p>a page alone</p>\r\n' >"$work/alone.pgw"
    touch "$work/marker"
    local preview="$home/data/Pagora/Pagora/bin.html"
    run_case() { # expected text in the preview, then the arguments
        local expected="$1"
        shift
        rm -f "$preview"
        if ! env -u QT_LOGGING_RULES HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
            XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
            PAGORA_TEST_QUIT_AFTER_OPEN=1 timeout 300 "$prefix/bin/pagora" "$@" 2>"$work/stderr"; then
            cat "$work/stderr"
            fail "pagora $* did not end normally"
        fi
        grep -q "$expected" "$preview" 2>/dev/null || fail "pagora $*: preview $preview lacks '$expected'"
        if grep -q 'Init Parameters\|GL Type' "$work/stderr"; then
            fail "the browser engine's start-up report is on standard error"
        fi
    }
    run_case 'from the project' "$work/demo.pgj"
    run_case 'a page alone' "$work/alone.pgw"
    run_case 'from the project' "$work/demo.pgj" "$work/alone.pgw"
    grep -q '其余参数已忽略' "$work/stderr" || fail "two files: no word about the ignored one"
    local written
    written="$(find "$prefix" -newer "$work/marker" -not -type d)"
    [ -z "$written" ] || fail "written into the prefix: $written"
}

rm -rf "$work/root"
DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
check_tree "$work/root/usr"
run_installed "$work/root/usr"

if $deb; then
    echo "-- Debian package"
    rm -f "$build"/pagora_*.deb
    cmake --build "$build" --target package >"$work/cpack.log" || { cat "$work/cpack.log"; exit 1; }
    package="$(ls "$build"/pagora_*.deb)"
    dpkg-deb --field "$package" Depends | tee "$work/depends"
    grep -q 'libqt6webenginewidgets6' "$work/depends" || fail "Depends lacks the libraries found by dpkg-shlibdeps"
    dpkg -x "$package" "$work/debroot"
    check_tree "$work/debroot/usr"
    run_installed "$work/debroot/usr"
    lintian --tag-display-limit 0 "$package" | tee "$work/lintian.log" || true
    ! grep -q '^E:' "$work/lintian.log" || fail "lintian reports errors"
fi

if ((failures)); then
    echo "check-install: $failures failure(s)" >&2
    exit 1
fi
echo "check-install: all checks passed"
