#!/bin/sh
# Resident memory with one personal vault of N internet accounts open on the credentials tab,
# against KeePassXC 2.7 with the same accounts open (a KeePass XML of the same titles, logins,
# passwords and addresses in the same folders, imported with keepassxc-cli), both windows on one
# virtual display with fresh home and XDG folders, measured in the same run. Goal: Trelvane at
# most 0.5 x KeePassXC.
# Usage: bench/credentials_tab_vs_keepassxc.sh [build folder] [accounts]
#        (a Release build: build-rel; accounts 10000 by default, or 50000)
set -eu
# Both on one private session bus (settings, secret store and accessibility lookups alike).
if [ -z "${CREDENTIALS_TAB_BENCH_INSIDE:-}" ]; then
    CREDENTIALS_TAB_BENCH_INSIDE=1 exec dbus-run-session -- sh "$0" "$@"
fi
build=$(realpath "${1:-build-rel}")
accounts=${2:-10000}
program="$build/bench/bench_credentials_tab_shown"
here=$(mktemp -d)
xvfb_pid=""
ours=""
theirs=""
cleanup() {
    for pid in $ours $theirs $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$here"
}
trap cleanup EXIT

# The same spread as the benchmark's vaults: a handful of folders for 50 accounts, 200 up to
# 10,000, 500 above.
if [ "$accounts" -le 50 ]; then
    folders=5
elif [ "$accounts" -le 10000 ]; then
    folders=200
else
    folders=500
fi

# Trelvane's data folder: one vault of the accounts, protected by a master password.
QT_QPA_PLATFORM=offscreen "$program" --make-data "$here/trelvane-data" "$accounts"

# KeePassXC's database of the same accounts.
python3 - "$here/db.xml" "$accounts" "$folders" <<'EOF'
import base64, sys, uuid
from xml.sax.saxutils import escape
path, accounts, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def uid():
    return base64.b64encode(uuid.uuid4().bytes).decode()
def entry(i):
    return (f"<Entry><UUID>{uid()}</UUID>"
            f"<String><Key>Title</Key><Value>Account {i}</Value></String>"
            f"<String><Key>UserName</Key><Value>user{i}@mail.example</Value></String>"
            f"<String><Key>Password</Key><Value ProtectInMemory=\"True\">p4ss-{i}-word</Value></String>"
            f"<String><Key>URL</Key><Value>https://site{i}.example/login</Value></String></Entry>")
groups = "".join(
    f"<Group><UUID>{uid()}</UUID><Name>{escape(f'Folder {g}')}</Name>"
    + "".join(entry(i) for i in range(g, accounts, folders)) + "</Group>"
    for g in range(folders))
open(path, "w").write(
    '<?xml version="1.0" encoding="utf-8" standalone="yes"?><KeePassFile><Meta>'
    f"<DatabaseName>bench</DatabaseName></Meta><Root><Group><UUID>{uid()}</UUID>"
    f"<Name>Root</Name>{groups}</Group></Root></KeePassFile>")
EOF
printf 'benchpass\nbenchpass\n' | keepassxc-cli import -p -q "$here/db.xml" "$here/db.kdbx" >/dev/null 2>&1

mkfifo "$here/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$here/display" >/dev/null 2>&1 &
xvfb_pid=$!
read -r display <"$here/display"
export DISPLAY=":$display"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

for who in trelvane keepassxc; do
    mkdir -p "$here/$who/data" "$here/$who/config" "$here/$who/cache" "$here/$who/runtime"
    chmod 700 "$here/$who/runtime"
done
env_of() {
    echo "HOME=$here/$1 XDG_DATA_HOME=$here/$1/data XDG_CONFIG_HOME=$here/$1/config" \
        "XDG_CACHE_HOME=$here/$1/cache XDG_RUNTIME_DIR=$here/$1/runtime"
}
rss_of() {
    awk '/VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0
}
# The resident memory once it has stopped moving (the same reading five seconds in a row: work
# done after showing, such as lists released once replaced, can hold a level for a second or two
# before it falls), at most after two minutes.
settled_rss_of() {
    previous=0
    same=0
    for _ in $(seq 1 120); do
        sleep 1
        now=$(rss_of "$1")
        if [ "$now" -gt 0 ] && [ "$now" -eq "$previous" ]; then
            same=$((same + 1))
            [ "$same" -ge 4 ] && break
        else
            same=0
        fi
        previous=$now
    done
    echo "$now"
}

# Trelvane: the vault opened on the credentials tab; the program says "shown" once it is.
env $(env_of trelvane) "$program" --show-tab "$here/trelvane-data" "$accounts" \
    >"$here/trelvane.out" 2>/dev/null &
ours=$!
for _ in $(seq 1 300); do
    grep -q '^shown' "$here/trelvane.out" 2>/dev/null && break
    kill -0 "$ours" 2>/dev/null || break
    sleep 1
done
grep -q '^shown' "$here/trelvane.out" || { echo "Trelvane did not show the tab" >&2; exit 1; }
sleep 3
ours_kib=$(settled_rss_of "$ours")
list_fed=$(sed -n 's/.*list_fed=\([01]\).*/\1/p' "$here/trelvane.out")

# KeePassXC: the database opened with its password, its window shown.
echo benchpass | env $(env_of keepassxc) keepassxc --pw-stdin "$here/db.kdbx" >/dev/null 2>&1 &
theirs=$!
for _ in $(seq 1 120); do
    xdotool search --onlyvisible --pid "$theirs" >/dev/null 2>&1 && break
    sleep 0.5
done
sleep 3
theirs_kib=$(settled_rss_of "$theirs")
[ "$theirs_kib" -gt 0 ] || { echo "KeePassXC did not open the database" >&2; exit 1; }

awk -v ours="$ours_kib" -v theirs="$theirs_kib" -v n="$accounts" -v fed="$list_fed" 'BEGIN {
    printf "%d accounts, credentials tab on screen (list fed: %s): Trelvane %.1f MiB, " \
        "KeePassXC %.1f MiB, ratio %.2f (goal at most 0.50)\n", n, fed == 1 ? "yes" : "no",
        ours / 1024, theirs / 1024, ours / theirs
}'
