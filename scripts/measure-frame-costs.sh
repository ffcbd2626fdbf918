#!/usr/bin/env bash
# Side by side: the simulator's rate and the window's CPU and disk use, for two builds
# of the game (say main's in one build folder and a branch's in another), run
# alternately so both see the same machine.
#   scripts/measure-frame-costs.sh BEFORE/shop AFTER/shop [LATE_SAVE_DIR]
# LATE_SAVE_DIR: a data folder played long (default: made with BEFORE, 48 game hours).
# Needs xvfb-run for the window rows; WINDOW_SECONDS (default 30), RUNS (default 3).
set -euo pipefail
before=$1 after=$2 late=${3:-}
runs=${RUNS:-3} secs=${WINDOW_SECONDS:-30}
work=$(mktemp -d /tmp/shop-measure-XXXXXX)
trap 'rm -rf "$work"' EXIT
if [[ -z $late ]]; then
    late=$work/late48
    "$before" --headless --simulate 48 --seed 7 --data-dir "$late" --report "$work/late-report" >/dev/null 2>&1
fi
hour=${HOUR_SAVE:-$work/hour1}
[[ -d $hour ]] || "$before" --headless --simulate 1 --seed 7 --data-dir "$hour" --report "$work/hour-report" >/dev/null 2>&1

# Game seconds per wall second of one simulated stretch from a copy of a data folder.
rate() {  # BIN HOURS [SAVE]
    local d=$work/run
    rm -rf "$d"
    if [[ -n ${3:-} ]]; then cp -r "$3" "$d"; fi
    local t0 t1
    t0=$(date +%s.%N)
    "$1" --headless --simulate "$2" --seed 7 --data-dir "$d" --report "$work/r" >/dev/null 2>&1 || true
    t1=$(date +%s.%N)
    echo "$2 * 3600 / ($t1 - $t0)" | bc -l
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# One core's share and bytes sent to disk per hour, of the window on the shop floor of a save.
window() {  # BIN SAVE
    local d=$work/win
    rm -rf "$d"
    cp -r "$2" "$d"
    xvfb-run -a -s "-screen 0 1280x1440x24" "$1" --data-dir "$d" --window-scale 100 >/dev/null 2>&1 &
    local runner=$!
    local pid=""
    for _ in $(seq 100); do
        pid=$(pgrep -n -f "^$1 --data-dir $d" || true)
        [[ -n $pid ]] && break
        sleep 0.1
    done
    # Past the title to the shop floor: one tap in the middle of the screen (xdotool).
    sleep 5
    local env; env=$(tr '\0' '\n' </proc/$pid/environ)
    DISPLAY=$(grep '^DISPLAY=' <<<"$env" | cut -d= -f2) XAUTHORITY=$(grep '^XAUTHORITY=' <<<"$env" | cut -d= -f2) \
        xdotool mousemove 640 720 click 1
    sleep 8  # start-up out of the figure
    local hz; hz=$(getconf CLK_TCK)
    read -r u0 s0 < <(awk '{print $14, $15}' /proc/$pid/stat)
    local w0; w0=$(awk '/^write_bytes/ {w=$2} /^cancelled_write_bytes/ {c=$2} END {print w-c}' /proc/$pid/io)
    sleep "$secs"
    read -r u1 s1 < <(awk '{print $14, $15}' /proc/$pid/stat)
    local w1; w1=$(awk '/^write_bytes/ {w=$2} /^cancelled_write_bytes/ {c=$2} END {print w-c}' /proc/$pid/io)
    kill "$pid" 2>/dev/null || true
    wait "$runner" 2>/dev/null || true
    echo "$(echo "100 * ($u1 + $s1 - $u0 - $s0) / $hz / $secs" | bc -l) $(echo "($w1 - $w0) * 3600 / $secs / 1000000" | bc -l)"
}

[[ ${SKIP_RATES:-} ]] || for what in "first hour:1:" "late game (48 h save), a quarter hour:0.25:$late"; do
    IFS=: read -r name hours save <<<"$what"
    b=() a=()
    for _ in $(seq "$runs"); do
        b+=("$(rate "$before" "$hours" "$save")")
        a+=("$(rate "$after" "$hours" "$save")")
    done
    printf '%s: before %.0fx (%s), after %.0fx (%s)\n' "$name" \
        "$(printf '%s\n' "${b[@]}" | median)" "$(printf '%.0f ' "${b[@]}")" \
        "$(printf '%s\n' "${a[@]}" | median)" "$(printf '%.0f ' "${a[@]}")"
done
if command -v xvfb-run >/dev/null; then
    for save in "$hour" "$late"; do
        for bin in "$before" "$after"; do
            read -r cpu mb < <(window "$bin" "$save")
            printf 'window %s, %s: %.1f %% of a core, %.1f MB/h to disk\n' "$(basename "$save")" "$bin" "$cpu" "$mb"
        done
    done
fi
