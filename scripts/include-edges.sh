#!/usr/bin/env bash
# Prints the include edges between the source's subsystem folders, with how many includes make
# each, and then every edge that runs from a lower layer to a higher one, with the files behind it.
# Layers, lowest first:
#   0  base/*                  what needs no widget
#   1  server, gui/common,     the account server on base; in the GUI the shared ground: small
#      gui/editor,             widgets and prompts, the editor widget, the page document
#      gui/document
#   2  gui/* (the rest)        the subsystems' windows and controllers
#   3  gui/shell, main         the composition root: the main window, start-up, the command line
# Usage: scripts/include-edges.sh [--check]   (--check: exit 1 when an edge runs upward)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
check=false
[ "${1:-}" = "--check" ] && check=true
cd "$here/src"
find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort | while read -r file; do
    grep -o '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*"' "$file" | sed 's/.*"\(.*\)"/\1/' |
        while read -r included; do printf "%s %s\n" "$file" "$included"; done || true
done | awk -v check="$check" '
function folder(path,   parts, n) {
    n = split(path, parts, "/")
    if (n == 1) return "main"
    if (parts[1] == "server") return "server"
    if (n == 2) return parts[1]
    return parts[1] "/" parts[2]
}
function rank(f) {
    if (f ~ /^base\//) return 0
    if (f == "server" || f == "gui/common" || f == "gui/editor" || f == "gui/document") return 1
    if (f == "gui/shell" || f == "main") return 3
    return 2
}
{
    from = folder($1)
    # An include without a folder is a neighbour in the same folder.
    to = index($2, "/") ? folder($2) : from
    if (from == to) next
    key = from " -> " to
    count[key]++
    if (rank(from) < rank(to) && !((key, $1) in seen)) {
        seen[key, $1] = 1
        files[key] = files[key] " " $1
    }
}
END {
    for (key in count) {
        split(key, ends, " -> ")
        printf "%s\t%d\t%d\t%s\n", key, count[key], rank(ends[1]) < rank(ends[2]), files[key]
    }
}' | sort | awk -F'\t' -v check="$check" '
{ key[NR] = $1; count[NR] = $2; up[NR] = $3; files[NR] = $4 }
END {
    print "Include edges between folders (includes):"
    for (i = 1; i <= NR; i++) printf "  %-34s %4d\n", key[i], count[i]
    print ""
    print "Edges running from a lower layer to a higher one:"
    n = 0
    for (i = 1; i <= NR; i++)
        if (up[i]) {
            printf "  %-34s %4d  from:%s\n", key[i], count[i], files[i]
            n++
        }
    printf "%d folder edges, %d of them upward\n", NR, n
    if (check == "true" && n > 0) exit 1
}'
