#!/bin/sh
# Fails when a source file includes a header of a layer above its own, or
# when two top folders include each other both ways without a line of
# docs/architecture.md saying why (scripts/include-table.py, which also
# prints how the folders include each other). The rules are the "layers"
# block of docs/architecture.md.
# Usage: scripts/check-layers.sh [SOURCE_ROOT]   (default: this checkout)
set -eu
scripts=$(cd "$(dirname "$0")" && pwd)
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

rules=$(sed -n '/^```layers$/,/^```$/p' docs/architecture.md | grep -E '^(forbid|except) ' || true)
if [ -z "$rules" ]; then
    echo "check-layers: no rules in docs/architecture.md" >&2
    exit 2
fi

# Every project include, "..." or <...>, with ../ resolved and .inc files read.
found=$(python3 "$scripts/layer_rules.py" "$root")
printf '%s\n' "$found" |
awk -v rules="$rules" '
BEGIN {
    n = split(rules, line, "\n")
    for (i = 1; i <= n; i++) {
        k = split(line[i], w, /[ \t]+/)
        kind[i] = w[1]; scope[i] = w[2]; count[i] = k - 2
        for (j = 3; j <= k; j++) prefix[i, j - 2] = w[j]
    }
    bad = 0
}
function starts(s, p) { return substr(s, 1, length(p)) == p }
function names(i, header,    j) {
    for (j = 1; j <= count[i]; j++) if (starts(header, prefix[i, j])) return 1
    return 0
}
{
    split($0, part, ":")
    file = part[1]
    header = $0
    sub(/^[^"]*"/, "", header)
    sub(/".*$/, "", header)
    # The forbid line with the longest scope that holds the file decides;
    # an except line lets a named include through.
    forbidden = 0; allowed = 0; best = 0
    for (i = 1; i <= n; i++) {
        if (kind[i] != "forbid" || !starts(file, scope[i]) || length(scope[i]) <= best) continue
        best = length(scope[i]); forbidden = names(i, header)
    }
    for (i = 1; i <= n; i++)
        if (kind[i] == "except" && starts(file, scope[i]) && names(i, header)) allowed = 1
    if (forbidden && !allowed) {
        print file ":" part[2] ": includes \"" header "\", a layer above its own"
        bad = 1
    }
}
END {
    if (bad) {
        print "check-layers: move the type or function to the layer that owns it, or give the lower layer an"
        print "interface the upper one fills in (docs/architecture.md)"
        exit 1
    }
}'
python3 "$scripts/include-table.py" "$root"
