# Shared by the benchmark scripts: medians, spreads and the one-line figure format
#   name: ours <median> <unit>, reference <median> <unit>, ratio <r> (median of N runs; …)
# Source it; it defines functions only.

# The median of the numbers given as arguments.
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# "min–max" of the numbers given as arguments: the noise between runs.
spread() {
  printf '%s\n' "$@" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s–%s", lo, hi }'
}

# The value of key=value in a line of a benchmark program's output.
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$2" | head -1; }

# figure NAME UNIT "ours values" "reference values" [GOAL[,GOAL…]]
# GOAL is "ratio<=1.5", "ratio>=0.95", "ours<=16" or "ours<2048"; each is judged on the medians.
figure() {
  local name=$1 unit=$2 goal=${5:-}
  local -a ours ref
  read -ra ours <<<"$3"
  read -ra ref <<<"$4"
  local mo mr ratio verdict=""
  mo=$(median "${ours[@]}")
  mr=$(median "${ref[@]}")
  ratio=$(awk -v a="$mo" -v b="$mr" 'BEGIN { if (b == 0) print "n/a"; else printf "%.2f", a / b }')
  local one
  for one in ${goal//,/ }; do
    verdict+="; "$(awk -v goal="$one" -v ours="$mo" -v ratio="$ratio" 'BEGIN {
      split(goal, g, /(<=|>=|<|>)/); what = g[1]; limit = g[2] + 0; op = substr(goal, length(what) + 1)
      sub(/[0-9.]+$/, "", op); v = (what == "ratio") ? ratio : ours
      if (v == "n/a") { print "goal " goal ": n/a"; exit }
      v += 0; ok = (op == "<=") ? v <= limit : (op == ">=") ? v >= limit : (op == "<") ? v < limit : v > limit
      print "goal " goal ": " (ok ? "met" : "MISSED") }')
  done
  printf '%s: %s %s, %s %s, %s  (median of %d runs; ours %s, reference %s%s)\n' \
    "$name" "$mo" "$unit" "$mr" "$unit" "$ratio" "${#ours[@]}" "$(spread "${ours[@]}")" "$(spread "${ref[@]}")" "$verdict"
}

# A figure that cannot be measured yet, in the same format.
not_measurable() { printf '%s: not yet measurable (%s)\n' "$1" "$2"; }
