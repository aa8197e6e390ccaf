#!/usr/bin/env bash
# One run of the site's benchmarks on two seeded sites (scale 1 and scale 3 by
# default), their figures side by side in one table.
#
#   bench/scales.sh [--build DIR] [--runs N] SITE1.fdb SITE3.fdb [> report.md]
#
# Each benchmark runs on the first site, then on the second, one after the
# other (never two at once: they would weigh on each other's figures). Every
# figure a benchmark records (bench/common/Results.h) lands in a file per
# site; the table joins them on their names. DALU_BENCH_ONLY (a regular
# expression) keeps only the benchmarks it matches. Seed a site with
#   build/bench/dalu_seed --scale 3 --database /tmp/dalu-bench/site3.fdb --create --check
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build"
runs=5
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    -h|--help) sed -n 2,12p "$0"; exit 0 ;;
    *) break ;;
  esac
done
[[ $# -eq 2 ]] || { echo "usage: $0 [--build DIR] [--runs N] SITE_A.fdb SITE_B.fdb" >&2; exit 2; }
sites=("$1" "$2")
out="${DALU_BENCH_LOGS:-/tmp/dalu-bench/scales}"  # each benchmark's own output stays here
mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen

# The grid's figures on the purchases of the site (100 000 rows at scale 1).
grid_sql='SELECT NUM_ACHAT, DATE_ACHAT, FOURNISSEUR, NUM_PROJET, OPERATION, TOTAL, REMISE, HT, TVA, NET_A_PAYER, VERSEMENT, MODE_REGLEMENT FROM ACHAT'

benchmarks() { # one command per line; DB stands for the site
  cat <<LIST
dalu_bench_projet --database DB --runs $runs
dalu_bench_situation --database DB --runs $runs
dalu_bench_comptes --database DB --runs $runs
dalu_bench_workers --database DB --runs $runs --no-pdf
dalu_bench_purchases --database DB --runs $runs
dalu_bench_treasury --database DB --runs $runs
dalu_bench_recap --database DB --runs $runs --recap-only
dalu_bench_etat_produit --database DB --runs 3
dalu_bench_freeze --database DB --runs 3
dalu_bench_triggers --database DB --runs 10
dalu_bench_upgrade --database DB
LIST
}

for i in 0 1; do
  site="${sites[$i]}"
  export DALU_BENCH_RESULTS="$out/site$i.tsv"
  : > "$DALU_BENCH_RESULTS"
  while read -r line; do
    [[ -z "$line" ]] && continue
    [[ -n "${DALU_BENCH_ONLY:-}" && ! "$line" =~ $DALU_BENCH_ONLY ]] && continue
    cmd=(${line//DB/$site})
    exe="$build/bench/${cmd[0]}"
    if [[ ! -x "$exe" ]]; then echo "skipped (not built): ${cmd[0]}" >&2; continue; fi
    echo "== ${cmd[*]}" >&2
    log="$out/site$i-${cmd[0]}.log"
    "$exe" "${cmd[@]:1}" > "$log" 2>&1 || echo "   failed (exit $?), see $log" >&2
  done < <(benchmarks)
  [[ -n "${DALU_BENCH_ONLY:-}" && ! dalu_bench_datagrid =~ $DALU_BENCH_ONLY ]] && continue
  echo "== dalu_bench_datagrid on $site" >&2
  log="$out/site$i-dalu_bench_datagrid.log"
  "$build/bench/dalu_bench_datagrid" --database "$site" --runs 3 --sql "$grid_sql" > "$log" 2>&1 \
    || echo "   failed (exit $?), see $log" >&2
done

load="$(cut -d' ' -f1-3 /proc/loadavg)"
echo "# Benchmarks side by side ($(date -u +%Y-%m-%dT%H:%MZ), load $load)"
echo
echo "A: ${sites[0]}  "
echo "B: ${sites[1]}"
echo
python3 - "$out/site0.tsv" "$out/site1.tsv" <<'PY'
import sys
order, figs = [], [{}, {}]
for i, path in enumerate(sys.argv[1:3]):
    for line in open(path, encoding="utf-8"):
        parts = line.rstrip("\n").split("\t")
        if len(parts) != 3:
            continue
        key, value, unit = parts
        if key not in figs[0] and key not in figs[1]:
            order.append(key)
        figs[i][key] = (value, unit)
print("| figure | A | B | B / A |")
print("|---|---:|---:|---:|")
for key in order:
    a, b = figs[0].get(key), figs[1].get(key)
    unit = (a or b)[1]
    cell = lambda v: f"{v[0]} {unit}" if v else "–"
    ratio = f"{float(b[0]) / float(a[0]):.2f}" if a and b and float(a[0]) > 0 else ""
    print(f"| {key} | {cell(a)} | {cell(b)} | {ratio} |")
PY
