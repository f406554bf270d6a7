#!/usr/bin/env python3
"""Helper of bench/peers.sh: generates the pages, times the converter and samples one editor run.

  peers_sample.py page MB OUTDIR     writes OUTDIR/page-<MB>MB.html (.pgw, .pgj beside it)
  peers_sample.py floor RUNS FILE    median seconds of `iconv -f GB18030 -t UTF-8 FILE`
  peers_sample.py run [options] -- COMMAND...
                                     starts COMMAND, samples it, ends it; prints one JSON line

A run polls every 50 ms: the titles of the mapped top-level windows (one Xlib connection through
ctypes, so polling starts no processes), the CPU time (utime + stime) of every process descended
from this sampler plus the X server's, and the summed proportional set size (PSS) of those processes. The
sampler makes itself a child subreaper, so helpers whose parent ended stay in the tree, and it
ends the whole tree (SIGTERM, then SIGKILL) before it returns.
"""
import ctypes
import ctypes.util
import json
import os
import re
import signal
import statistics
import subprocess
import sys
import time

CLOCK_TICK = os.sysconf("SC_CLK_TCK")
PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")

# ---------------------------------------------------------------------------------------------
# Pages


def generate_page(target_bytes):
    """HTML rows in the manner of bench/pagegen.cpp, about a third Chinese by bytes."""
    words = ["网页", "编辑", "表单", "按钮", "文本", "链接", "图片", "用户", "Pagora", "html", "价格€", "中文"]
    seed = 12345

    def nxt():
        nonlocal seed
        seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
        return (seed >> 16) & 0x7FFF

    # The charset first, then an ASCII style block: Geany reads the declaration only from the
    # first 512 bytes and only while they are valid UTF-8.
    head = ['<meta http-equiv="content-type" content="text/html; charset=gb18030">', "<style>"]
    head += [f".row{n} p {{ margin: 0; padding: 2px 4px; color: #333; }}" for n in range(1, 12)]
    head += ["</style>", ""]
    rows = ["\r\n".join(head)]
    size = len(rows[0])
    line = 0
    while size < target_bytes:
        text = "".join(words[nxt() % len(words)] for _ in range(3 + nxt() % 8))
        line += 1
        kind = (line - 1) % 4
        if kind == 0:
            row = f'<div class="row{line}"><p>{text}</p></div>\r\n'
        elif kind == 1:
            row = f'<input name="f{line}" type="text" value="{text}" />\r\n'
        elif kind == 2:
            row = f'<a href="page{line}.html">{text}</a>\r\n'
        else:
            row = f"<label>{text}</label></br>\r\n"
        rows.append(row)
        size += sum(1 if ord(c) < 0x80 else 2 for c in row)
    return "".join(rows).encode("gb18030")


def cmd_page(mb, outdir):
    name = f"page-{mb}MB"
    html = os.path.join(outdir, name + ".html")
    pgw = os.path.join(outdir, name + ".pgw")
    pgj = os.path.join(outdir, name + ".pgj")
    if not os.path.exists(html):
        data = generate_page(int(float(mb) * 1000 * 1000))
        with open(html, "wb") as f:
            f.write(data)
        # The page file holds the editor's text followed by CR LF; the project file three records.
        with open(pgw, "wb") as f:
            f.write(data + b"\r\n")
        with open(pgj, "wb") as f:
            f.write(f"{name}\r\nGB2312\r\n{os.path.abspath(pgw)}\r\n".encode("gb18030"))
    print(html)


def cmd_floor(runs, path):
    times = []
    for _ in range(runs):
        start = time.monotonic()
        subprocess.run(["iconv", "-f", "GB18030", "-t", "UTF-8", path], stdout=subprocess.DEVNULL, check=True)
        times.append(time.monotonic() - start)
    print(f"{statistics.median(times):.4f}")


# ---------------------------------------------------------------------------------------------
# Window titles through Xlib


class XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
        ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p),
    ]


IS_VIEWABLE = 2
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class Titles:
    """Titles of the viewable top-level windows (no window manager: the root's children)."""

    def __init__(self, display):
        x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
        x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                         ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_void_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XSetErrorHandler.argtypes = [ERROR_HANDLER]
        self.x = x
        # A window may vanish between listing and reading it; Xlib's default handler would exit.
        self.handler = ERROR_HANDLER(lambda d, e: 0)
        x.XSetErrorHandler(self.handler)
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise SystemExit(f"cannot open display {display}")
        self.root = x.XDefaultRootWindow(self.dpy)
        self.names = [x.XInternAtom(self.dpy, b"_NET_WM_NAME", 0), x.XInternAtom(self.dpy, b"WM_NAME", 0)]

    def _property(self, window, atom):
        x = self.x
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if x.XGetWindowProperty(self.dpy, window, atom, 0, 4096, 0, 0, ctypes.byref(kind), ctypes.byref(fmt),
                                ctypes.byref(count), ctypes.byref(after), ctypes.byref(data)) != 0:
            return None
        if not data.value:
            return None
        text = ctypes.string_at(data.value, count.value) if fmt.value == 8 else b""
        x.XFree(data)
        return text.decode("utf-8", "replace") if text else None

    def current(self):
        x = self.x
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not x.XQueryTree(self.dpy, self.root, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                            ctypes.byref(count)):
            return []
        windows = [children[i] for i in range(count.value)]
        if children:
            x.XFree(children)
        titles = []
        for window in windows:
            attributes = XWindowAttributes()
            if not x.XGetWindowAttributes(self.dpy, window, ctypes.byref(attributes)):
                continue
            if attributes.map_state != IS_VIEWABLE:
                continue
            for atom in self.names:
                title = self._property(window, atom)
                if title:
                    titles.append(title)
                    break
        return titles


# ---------------------------------------------------------------------------------------------
# Process tree


def read_stat(pid):
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            raw = f.read()
    except OSError:
        return None
    # The name in parentheses may hold spaces; the fields after it are fixed.
    fields = raw[raw.rfind(b")") + 2:].split()
    return {"state": fields[0], "ppid": int(fields[1]), "cpu": int(fields[11]) + int(fields[12]),
            "rss": int(fields[21]) * PAGE_SIZE}


def memory(pid, rss):
    """The process's proportional set size: pages shared between processes of the tree (the
    browser engine's helpers share most of their libraries) count once in the sum, not once
    per process. The resident size where the kernel gives no rollup."""
    try:
        with open(f"/proc/{pid}/smaps_rollup", "rb") as f:
            for line in f:
                if line.startswith(b"Pss:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return rss


def tree(root_pid):
    """Stat of every process descended from root_pid (not root_pid itself)."""
    stats = {}
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        st = read_stat(int(name))
        if st is not None:
            stats[int(name)] = st
            children.setdefault(st["ppid"], []).append(int(name))
    found = {}
    todo = list(children.get(root_pid, []))
    while todo:
        pid = todo.pop()
        if pid in found or pid not in stats:
            continue
        if stats[pid]["state"] != b"Z":  # ended, not yet collected
            found[pid] = stats[pid]
        todo.extend(children.get(pid, []))
    return found


def reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def end_tree(me):
    """SIGTERM to every descendant, SIGKILL after 3 s, until none is left. Returns the number left."""
    deadline = time.monotonic() + 3
    sent_kill = False
    while True:
        reap()
        alive = list(tree(me))
        if not alive:
            reap()
            return 0
        if time.monotonic() > deadline + 5:
            return len(alive)
        sig = signal.SIGKILL if time.monotonic() > deadline else signal.SIGTERM
        if sig == signal.SIGTERM or not sent_kill:
            for pid in alive:
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            sent_kill = sig == signal.SIGKILL
        time.sleep(0.05)


def cmd_run(argv):
    import argparse

    parser = argparse.ArgumentParser(prog="peers_sample.py run")
    parser.add_argument("--display", required=True)
    parser.add_argument("--title", required=True, help="regular expression the window title must match")
    parser.add_argument("--xserver-pid", type=int, required=True)
    parser.add_argument("--timeout", type=float, default=180)
    parser.add_argument("--quiet-window", type=float, default=0.3)
    parser.add_argument("--idle-share", type=float, default=0.05, help="of one core over the quiet window")
    parser.add_argument("--interval", type=float, default=0.05)
    parser.add_argument("--log", default=os.devnull)
    parser.add_argument("command", nargs="+")
    args = parser.parse_args(argv)

    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_CHILD_SUBREAPER = 36
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    me = os.getpid()
    titles = Titles(args.display)
    pattern = re.compile(args.title)

    state = {"status": "timeout", "title": None, "quiet": None, "peak_rss": 0, "procs": 0}
    # Interrupted or told to end, the sampler still ends the tree it started (the finally below).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    try:
        sample(args, me, titles, pattern, state)
    finally:
        left = end_tree(me)
    result = {"status": state["status"], "title": state["title"], "quiet": state["quiet"],
              "peak_mb": state["peak_rss"] / 1e6, "processes": state["procs"], "left": left}
    print(json.dumps(result))
    return 0 if left == 0 else 1


def sample(args, me, titles, pattern, state):
    last_cpu = {}  # pid -> ticks at the previous sample (the X server keyed as -1)
    consumed = 0  # ticks used since the launch by the tree and the X server
    samples = []  # (seconds since launch, ticks consumed)
    title_index = None
    with open(args.log, "ab") as log:
        start = time.monotonic()
        child = subprocess.Popen(args.command, stdout=log, stderr=log, start_new_session=True)
        while True:
            now = time.monotonic() - start
            procs = tree(me)
            xserver = read_stat(args.xserver_pid)
            current = {pid: st["cpu"] for pid, st in procs.items()}
            if xserver:
                current[-1] = xserver["cpu"]
            # New processes count from zero; ended ones take their last figures with them.
            consumed += sum(ticks - last_cpu.get(pid, 0) for pid, ticks in current.items())
            last_cpu = current
            samples.append((now, consumed))
            state["peak_rss"] = max(state["peak_rss"], sum(memory(pid, st["rss"]) for pid, st in procs.items()))
            state["procs"] = max(state["procs"], len(procs))

            if state["title"] is None and any(pattern.search(t) for t in titles.current()):
                state["title"], title_index = now, len(samples) - 1
            if title_index is not None:
                # The first window starting at or after the title that used less than the share.
                while title_index < len(samples):
                    t0, c0 = samples[title_index]
                    if now - t0 < args.quiet_window:
                        break
                    if (consumed - c0) / CLOCK_TICK < args.idle_share * (now - t0):
                        state["quiet"] = t0
                        break
                    title_index += 1
            if state["quiet"] is not None:
                state["status"] = "ok"
                return
            if child.poll() is not None and not procs:
                state["status"] = "exited"
                return
            if now > args.timeout:
                return
            time.sleep(max(0.0, args.interval - (time.monotonic() - start - now)))


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "page":
        cmd_page(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 4 and sys.argv[1] == "floor":
        cmd_floor(int(sys.argv[2]), sys.argv[3])
    elif len(sys.argv) >= 2 and sys.argv[1] == "run":
        sys.exit(cmd_run(sys.argv[2:]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
