#!/usr/bin/env bash
# Opens generated GB18030 pages in Pagora and in two peer editors, Geany and FeatherPad, on a
# private X server and prints one table of medians with Pagora's ratios to the peers.
#
# What is measured, per program and page size, over several runs (median):
#   title   seconds from the launch until a mapped top-level window's title shows the file
#           (Pagora: its project's caption "page-<N>MB - Pagora2", which comes after its 2 s
#           splash window and as soon as opening starts, while the page still streams into
#           the editor; the peers: the file name).
#   quiet   seconds from the launch until the program's process tree and the X server together
#           are idle: the start of the first 300 ms window, at or after the title, in which they
#           used less than 5 % of one core (15 ms of CPU time; with the kernel's 10 ms clock ticks
#           that is at most one tick). The run ends when such a window has been seen.
#   peak    the highest sum of memory over the program's whole process tree (Pagora's browser
#           engine helpers included), sampled every 50 ms; each process counts its proportional
#           set size, so that pages shared between the processes of the tree count once.
#   iconv   the floor: `iconv -f GB18030 -t UTF-8 FILE >/dev/null` on the same page.
# The page (rows of div/p, input, a and label with Chinese words, about a third Chinese by bytes)
# declares its charset the way all three editors understand: a <meta http-equiv> line and
# nothing but ASCII in the first 512 bytes (Geany reads no other form, and only from valid UTF-8).
# Checked by eye: Pagora and Geany show the Chinese text and the euro signs; FeatherPad guesses
# GB2312 from the locale, shows the Chinese text and boxes for the euro signs.
# A run that does not become quiet within the time-out (default 180 s) is reported as a time-out.
# Every run gets its own HOME and XDG folders (no settings, recovery journal or preview file
# carries over) and its whole process tree is ended afterwards. The rounds take the programs in
# turn, so that a change in the machine's load falls on all of them alike.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

usage() {
    cat <<'EOF'
Usage: bash bench/peers.sh [options]
Times opening large GB18030 pages in Pagora, Geany and FeatherPad on a private X server (Xvfb)
and prints the medians (launch to title, launch to CPU-quiet, peak memory) beside the iconv floor.

  --sizes LIST      page sizes in MB, comma-separated (default 1,10,50); 0 starts each
                    program without a file (the empty program)
  --runs N          runs per program and size (default 3)
  --pagora PATH     the program to time (default build/src/pagora of this repository)
  --programs LIST   which of pagora,geany,featherpad to run (default all three)
  --timeout S       seconds before a run counts as a time-out (default 180)
  --install         install geany, featherpad, xvfb, xauth and xdotool (for looking at the
                    windows by hand) with apt-get first
  --help            this text

A peer that is not installed is skipped with a note. Needs python3, Xvfb, xauth and iconv.
EOF
}

sizes="1,10,50"
runs=3
pagora="$here/build/src/pagora"
programs="pagora,geany,featherpad"
timeout=180
install=0
while (($#)); do
    case "$1" in
    --sizes) sizes="${2:?--sizes needs a list}"; shift 2 ;;
    --runs) runs="${2:?--runs needs a number}"; shift 2 ;;
    --pagora) pagora="${2:?--pagora needs a path}"; shift 2 ;;
    --programs) programs="${2:?--programs needs a list}"; shift 2 ;;
    --timeout) timeout="${2:?--timeout needs seconds}"; shift 2 ;;
    --install) install=1; shift ;;
    --help | -h) usage; exit 0 ;;
    *) echo "peers.sh: unknown argument: $1" >&2; usage >&2; exit 2 ;;
    esac
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "peers.sh: --runs must be a positive number" >&2; exit 2; }
[[ "$sizes" =~ ^[0-9]+(,[0-9]+)*$ ]] || { echo "peers.sh: --sizes must look like 1,10,50" >&2; exit 2; }
[[ "$timeout" =~ ^[1-9][0-9]*$ ]] || { echo "peers.sh: --timeout must be whole seconds" >&2; exit 2; }

if ((install)); then
    missing=()
    for p in geany featherpad xdotool xvfb xauth; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
fi

for tool in python3 Xvfb xauth iconv; do
    command -v "$tool" >/dev/null || { echo "peers.sh: $tool is missing (apt-get install python3 xvfb xauth libc-bin)" >&2; exit 1; }
done
pagora="$(realpath -e "$pagora" 2>/dev/null)" || {
    echo "peers.sh: no Pagora program; build it: PAGORA_TARGETS=pagora bash scripts/setup.sh" >&2
    exit 1
}
sampler="$here/bench/peers_sample.py"
# The interpreter itself: a version manager's wrapper may look for its files under HOME, which
# every run replaces.
python="$(python3 -c 'import sys; print(sys.executable)')"

# Which programs run, in this order in every round.
run_list=()
IFS=, read -r -a wanted <<<"$programs"
for name in "${wanted[@]}"; do
    case "$name" in
    pagora) run_list+=(Pagora) ;;
    geany | featherpad)
        if command -v "$name" >/dev/null; then
            [ "$name" = geany ] && run_list+=(Geany) || run_list+=(FeatherPad)
        else
            echo "$name is not installed: skipped (bash bench/peers.sh --install installs it)"
        fi
        ;;
    *) echo "peers.sh: unknown program: $name" >&2; exit 2 ;;
    esac
done

work="$(mktemp -d /tmp/pagora-peers.XXXXXX)"
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Pagora keeps its preview file beside the program when that folder is writable. A private
# installed-looking prefix (bin/ beside share/pagora/) sends it to the run's own data folder.
mkdir -p "$work/prefix/bin" "$work/prefix/share/pagora"
ln "$pagora" "$work/prefix/bin/pagora" 2>/dev/null || cp "$pagora" "$work/prefix/bin/pagora"

# The programs run as on a Simplified-Chinese desktop: FeatherPad guesses a legacy page's
# encoding from the locale's language, and GTK needs the locale compiled. A private copy
# (LOCPATH) leaves the system's locales alone; without localedef the Qt programs still see LANG.
echo "Preparing the zh_CN.UTF-8 locale ..." >&2
locale_env=(LANG=zh_CN.UTF-8)
mkdir -p "$work/locale"
if command -v localedef >/dev/null && [ -e /usr/share/i18n/locales/zh_CN ] &&
    localedef -i zh_CN -f UTF-8 "$work/locale/zh_CN.UTF-8" >/dev/null 2>&1; then
    locale_env+=(LOCPATH="$work/locale")
fi

# A private X server: a display number it picks itself, no TCP, a cookie only we hold.
cookie="$(mcookie 2>/dev/null || od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
touch "$work/xauth"
xauth -q -f "$work/xauth" add :0 . "$cookie"
Xvfb -displayfd 3 -nolisten tcp -auth "$work/xauth" -screen 0 1280x800x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; echo "peers.sh: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
display=":$(tr -dc 0-9 <"$work/display")"
[ "$display" != ":" ] || { echo "peers.sh: Xvfb named no display" >&2; exit 1; }
xauth -q -f "$work/xauth" add "$display" . "$cookie"

# One run of one program: prints the sampler's JSON line.
run_once() {
    local program="$1" mb="$2" run="$3"
    local name="page-${mb}MB" private="$work/run/$1-$2-$3"
    mkdir -p "$private/home" "$private/config" "$private/data" "$private/cache" "$private/state" "$private/runtime"
    chmod 0700 "$private/runtime"
    local title command
    if [ "$mb" = 0 ]; then
        # The empty program: started without a file, until its main window shows.
        case "$program" in
        Pagora) title=" - Pagora2"; command=("$work/prefix/bin/pagora") ;;
        Geany) title="."; command=(geany -i -c "$private/config/geany") ;;
        FeatherPad) title="."; command=(featherpad) ;;
        esac
    else
        case "$program" in
        Pagora) title="^$name - Pagora2"; command=("$work/prefix/bin/pagora" "$work/pages/$name.pgj") ;;
        Geany) title="$name\\.html"; command=(geany -i -c "$private/config/geany" "$work/pages/$name.html") ;;
        FeatherPad) title="$name\\.html"; command=(featherpad "$work/pages/$name.html") ;;
        esac
    fi
    env -i PATH="$PATH" "${locale_env[@]}" DISPLAY="$display" XAUTHORITY="$work/xauth" NO_AT_BRIDGE=1 \
        HOME="$private/home" XDG_CONFIG_HOME="$private/config" XDG_DATA_HOME="$private/data" \
        XDG_CACHE_HOME="$private/cache" XDG_STATE_HOME="$private/state" XDG_RUNTIME_DIR="$private/runtime" \
        "$python" "$sampler" run --display "$display" --title "$title" --xserver-pid "$xvfb_pid" \
        --timeout "$timeout" --log "$work/logs/$program-$mb-$run.log" -- "${command[@]}"
    rm -rf "$private"
}

mkdir -p "$work/pages" "$work/logs"
results="$work/results.tsv"
: >"$results"
left=0
IFS=, read -r -a size_list <<<"$sizes"
for mb in "${size_list[@]}"; do
    if [ "$mb" = 0 ]; then
        printf '%s\ticonv\t0\tok\t\t0\t\t0\n' "$mb" >>"$results"
    else
        echo "Generating the ${mb} MB page ..." >&2
        "$python" "$sampler" page "$mb" "$work/pages" >/dev/null
        printf '%s\ticonv\t0\tok\t\t%s\t\t0\n' "$mb" "$("$python" "$sampler" floor "$runs" "$work/pages/page-${mb}MB.html")" >>"$results"
    fi
    for ((r = 1; r <= runs; r++)); do
        for program in "${run_list[@]}"; do
            line="$(run_once "$program" "$mb" "$r")" || true
            "$python" - "$mb" "$program" "$r" "$line" >>"$results" <<'EOF'
import json, sys
mb, program, run, line = sys.argv[1:]
try:
    d = json.loads(line)
except ValueError:
    d = {"status": "failed", "title": None, "quiet": None, "peak_mb": None, "left": 0}
cell = lambda v: "" if v is None else f"{v:.3f}"
print("\t".join([mb, program, run, d["status"], cell(d["title"]), cell(d["quiet"]), cell(d["peak_mb"]), str(d["left"])]))
sys.stderr.write(f"  {mb} MB {program} run {run}: {d['status']}, title {cell(d['title']) or '-'} s, "
                 f"quiet {cell(d['quiet']) or '-'} s, peak {cell(d['peak_mb']) or '-'} MB in {d.get('processes', '?')} processes\n")
EOF
            n="$(tail -n1 "$results" | cut -f8)"
            if [ "$n" != 0 ]; then
                echo "peers.sh: $n processes of $program were still running after the run" >&2
                left=1
            fi
        done
    done
done

"$python" - "$results" "$runs" "$timeout" <<'EOF'
import statistics, sys
path, runs, timeout = sys.argv[1], int(sys.argv[2]), sys.argv[3]
INF = float("inf")
SPLASH = 2.0  # seconds Pagora's splash window stands before the main window opens the file
rows = [line.rstrip("\n").split("\t") for line in open(path, encoding="utf-8") if line.strip()]
sizes = list(dict.fromkeys(r[0] for r in rows))
programs = list(dict.fromkeys(r[1] for r in rows if r[1] != "iconv"))
peers = [p for p in programs if p != "Pagora"]

def median(values):
    return statistics.median(values) if values else None

def figures(mb, program):
    mine = [r for r in rows if r[0] == mb and r[1] == program]
    # A run without a title or without quiet counts as endless, so a majority of time-outs shows.
    title = median([float(r[4]) if r[4] else INF for r in mine])
    quiet = median([float(r[5]) if r[5] else INF for r in mine])
    peak = median([float(r[6]) for r in mine if r[6]])
    ok = sum(r[3] == "ok" for r in mine)
    return {"title": title, "quiet": quiet, "peak": peak, "ok": f"{ok}/{len(mine)}"}

def seconds(v):
    return "-" if v is None else ("time-out" if v == INF else f"{v:.2f}")

def ratio(a, b):
    if a is None or b is None or a == INF or b == INF or b == 0:
        return "-"
    return f"{a / b:.1f}x"

print(f"Opening a generated GB18030 page: median of {runs} run(s); time-out {timeout} s")
head = f"{'size':>6}  {'program':<26} {'title s':>9} {'quiet s':>9} {'peak MB':>9}  runs ok"
print(head)
print("-" * len(head))
for mb in sizes:
    floor = next(float(r[5]) for r in rows if r[0] == mb and r[1] == "iconv")
    print(f"{mb + ' MB':>6}  {'iconv floor':<26} {'':>9} {floor:>9.3f} {'':>9}")
    got = {p: figures(mb, p) for p in programs}
    for p in programs:
        f = got[p]
        peak = "-" if f["peak"] is None else f"{f['peak']:.0f}"
        print(f"{'':>6}  {p:<26} {seconds(f['title']):>9} {seconds(f['quiet']):>9} {peak:>9}  {f['ok']}")
    if "Pagora" in got and peers:
        me = got["Pagora"]
        for p in peers:
            print(f"{'':>6}  {'Pagora / ' + p:<26} {ratio(me['title'], got[p]['title']):>9} "
                  f"{ratio(me['quiet'], got[p]['quiet']):>9} {ratio(me['peak'], got[p]['peak']):>9}")
        if len(peers) > 1:
            def best(key):
                known = [got[p][key] for p in peers if got[p][key] is not None]
                return min(known) if known else None
            print(f"{'':>6}  {'Pagora / the better peer':<26} {ratio(me['title'], best('title')):>9} "
                  f"{ratio(me['quiet'], best('quiet')):>9} {ratio(me['peak'], best('peak')):>9}")
        print(f"{'':>6}  {'Pagora quiet / iconv floor':<26} {'':>9} {ratio(me['quiet'], floor):>9}")
        # The splash window stands for a fixed 2 s before any file opens; what follows is the
        # opening itself, the figure to set beside the peers' launch-to-quiet.
        def after_splash(v):
            return None if v is None or v == INF else max(0.0, v - SPLASH)
        quick = min((got[p]["quiet"] for p in peers if got[p]["quiet"] is not None), default=None)
        print(f"{'':>6}  {'Pagora after its splash':<26} {seconds(after_splash(me['title'])):>9} "
              f"{seconds(after_splash(me['quiet'])):>9} {'':>9}  (/ the quicker peer: "
              f"{ratio(after_splash(me['quiet']), quick)})")
print("Pagora's times include its 2 s splash window. Peak: summed proportional memory (PSS) of the process tree.")
EOF
exit "$left"
