#!/usr/bin/env bash
# gelmira-cli report view --lot L on a 200 000-record QC log against
# "LC_ALL=C sort -f -u" of the same file, plus the program's start-up (the same
# command on an empty log). Prints the median of N runs of each, in seconds.
# usage: bench/report_view_vs_sort.sh [path/to/gelmira-cli] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
cli="${1:-build/release/src/gelmira-cli}"
runs="${2:-7}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

make_home() { # DIR RECORDS
    mkdir -p "$1/QC" "$1/reports"
    printf '[Main]\r\nQCReportDest=reports\r\n' > "$1/config.ini"
    cp tests/data/qc/QC_Target.xls "$1/"
    python3 - "$1/QC/log.txt" "$2" <<'PY'
import sys, datetime
path, n = sys.argv[1], int(sys.argv[2])
first = datetime.date(2025, 1, 1)
with open(path, "wb") as out:
    for i in range(n):
        c = i // 4
        day = first + datetime.timedelta(days=c % 365)
        inst = c % 5 + 1
        out.write((f"{day:%d/%m/%Y} {6 + c % 14:02d}:{c % 60:02d}:{c // 60 % 60:02d},VISION-{inst},"
                   f"QC1300{100000 + c % 9000}Z,L{inst}{c % 7},28/10/2026,{c % 4 + 1},{50000000 + c},"
                   f"123D,,,{i % 4 + 1},Anti-{'ABDC'[i % 4]},{i % 5},0,,3,,"
                   f"{'OK' if i % 97 else 'NOK'}\r\n").encode())
PY
}

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
timed() { # prints the seconds one run of the command takes
    local start end
    start=$(date +%s.%N); "$@" > /dev/null; end=$(date +%s.%N)
    echo "$end - $start" | bc
}

make_home "$work/big" 200000
make_home "$work/empty" 0
# The first run tidies the generated log, as the station keeps it between reports.
"$cli" --home "$work/big" report view --lot L32 > /dev/null

for i in $(seq "$runs"); do timed env LC_ALL=C sort -f -u "$work/big/QC/log.txt" -o "$work/sorted"; done | median > "$work/sort"
for i in $(seq "$runs"); do timed "$cli" --home "$work/empty" report view --lot L32; done | median > "$work/startup"
for i in $(seq "$runs"); do timed "$cli" --home "$work/big" report view --lot L32; done | median > "$work/report"
sort_s=$(cat "$work/sort"); start_s=$(cat "$work/startup"); report_s=$(cat "$work/report")
echo "sort -f -u:          ${sort_s} s"
echo "start-up (empty log): ${start_s} s"
echo "report view --lot:   ${report_s} s"
echo "limit 3 x sort + start-up: $(echo "3 * $sort_s + $start_s" | bc) s"
