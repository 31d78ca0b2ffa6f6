#!/bin/sh
# Start-up of the application, from the process's start to the vault list shown, against
# KeePassXC 2.7 started on its unlock screen, both timed by farm-bench in the same run (paired
# A/B runs), both on one virtual display with fresh home and XDG folders; then the resident
# memory of each idle window. Goal: Trelvane at most 0.5 x KeePassXC.
# Usage: bench/app_start_vs_keepassxc.sh [build folder] [runs]   (a Release build: build-release)
#
# Trelvane's bench program quits by itself on the first paint of the vault list. KeePassXC has no
# such switch: a watcher polls the display every 50 ms for its visible window, then closes it,
# so its figure includes up to one polling step and its own closing, a little in its disfavour.
set -eu
# Both on one private session bus (settings, secret store and accessibility lookups alike).
if [ -z "${APP_START_BENCH_INSIDE:-}" ]; then
    APP_START_BENCH_INSIDE=1 exec dbus-run-session -- sh "$0" "$@"
fi
build=$(realpath "${1:-build-release}")
runs=${2:-10}
here=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$here"
}
trap cleanup EXIT

# A database to unlock, as a KeePassXC user has one.
printf 'benchpass\nbenchpass\n' | keepassxc-cli db-create -p -q "$here/bench.kdbx" >/dev/null 2>&1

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

cat >"$here/keepassxc-shown.sh" <<WATCH
#!/bin/sh
keepassxc "$here/bench.kdbx" >/dev/null 2>&1 &
pid=\$!
until xdotool search --onlyvisible --pid \$pid >/dev/null 2>&1; do sleep 0.05; done
kill \$pid
wait \$pid 2>/dev/null || true
WATCH
chmod +x "$here/keepassxc-shown.sh"

# The first start of each creates its data and settings: not counted (farm-bench's warm-up).
farm-bench -n "$runs" --warmup 2 --pin "${APP_START_BENCH_CPUS:-2,3}" --timeout 900 \
    --vs "env $(env_of keepassxc) $here/keepassxc-shown.sh" \
    -- env $(env_of trelvane) "$build/bench/bench_app_start"

# Resident memory of each idle window, 3 s after it is shown.
rss_of() {
    awk '/VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0
}
env $(env_of trelvane) "$build/bench/bench_app_start" --stay >/dev/null 2>&1 &
ours=$!
env $(env_of keepassxc) keepassxc "$here/bench.kdbx" >/dev/null 2>&1 &
theirs=$!
until xdotool search --onlyvisible --pid $theirs >/dev/null 2>&1; do sleep 0.1; done
until xdotool search --onlyvisible --pid $ours >/dev/null 2>&1; do sleep 0.1; done
sleep 3
ours_kib=$(rss_of $ours)
theirs_kib=$(rss_of $theirs)
kill $ours $theirs 2>/dev/null || true
wait $ours $theirs 2>/dev/null || true
awk -v ours="$ours_kib" -v theirs="$theirs_kib" 'BEGIN {
    printf "idle window resident memory: Trelvane %.1f MiB, KeePassXC %.1f MiB, ratio %.2f\n",
        ours / 1024, theirs / 1024, ours / theirs
}'
