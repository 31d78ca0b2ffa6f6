#!/bin/sh
# Resident memory with one 10,000-item vault unlocked, against KeePassXC (the desktop application,
# under a virtual display) holding a 10,000-entry database unlocked, measured in the same run.
# Usage: bench/core_start_vs_keepassxc.sh [build folder]   (a Release build: build-release)
set -eu
build=${1:-build-release}
here=$(mktemp -d)
trap 'pkill -f "keepassxc --pw-stdin $here" 2>/dev/null || true; rm -rf "$here"' EXIT

python3 - "$here/db.xml" <<'EOF'
import base64, sys, uuid
def uid():
    return base64.b64encode(uuid.uuid4().bytes).decode()
entries = "".join(
    f"<Entry><UUID>{uid()}</UUID>"
    f"<String><Key>Title</Key><Value>Account {i}</Value></String>"
    f"<String><Key>UserName</Key><Value>user{i}@example.org</Value></String>"
    f"<String><Key>Password</Key><Value ProtectInMemory=\"True\">pw-{i}-Xq9!zz</Value></String>"
    f"<String><Key>URL</Key><Value>https://site{i}.example.org/login</Value></String>"
    f"<String><Key>Notes</Key><Value>note {i}</Value></String></Entry>"
    for i in range(10000))
open(sys.argv[1], "w").write(
    '<?xml version="1.0" encoding="utf-8" standalone="yes"?><KeePassFile><Meta>'
    f"<DatabaseName>bench</DatabaseName></Meta><Root><Group><UUID>{uid()}</UUID>"
    f"<Name>Root</Name>{entries}</Group></Root></KeePassFile>")
EOF
printf 'benchpass\nbenchpass\n' | keepassxc-cli import -p -q "$here/db.xml" "$here/db.kdbx" >/dev/null 2>&1

# KeePassXC: its resident memory once the database is open and the figure has settled.
mkdir -p "$here/home"
echo benchpass | HOME="$here/home" xvfb-run -a keepassxc --pw-stdin "$here/db.kdbx" \
    >/dev/null 2>&1 &
previous=0
keepassxc=0
for _ in $(seq 1 60); do
    sleep 1
    pid=$(pgrep -f "^keepassxc --pw-stdin $here" | head -1 || true)
    [ -n "$pid" ] || continue
    now=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
    # Before the database is read the process holds well under 100 MB; after, the figure stops
    # moving.
    if [ "$now" -gt 100000 ] && [ "$now" -eq "$previous" ]; then
        keepassxc=$now
        break
    fi
    previous=$now
done
pkill -f "keepassxc --pw-stdin $here" 2>/dev/null || true
[ "$keepassxc" -gt 0 ] || { echo "KeePassXC did not open the database" >&2; exit 1; }

ours=$("$build/bench/bench_core_start" \
    --benchmark_filter=BM_ResidentMemoryWithOneLargeVaultUnlocked 2>/dev/null |
    sed -n 's/.*rss_mib=\([0-9.]*\).*/\1/p')
awk -v ours="$ours" -v theirs="$keepassxc" 'BEGIN {
    printf "Trelvane %.1f MiB, KeePassXC %.1f MiB, ratio %.2f\n", ours, theirs / 1024,
        ours / (theirs / 1024)
}'
