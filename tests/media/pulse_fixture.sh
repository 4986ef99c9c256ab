#!/bin/sh
# Starts or stops a private PulseAudio daemon with a null sink for the real-output voice tests:
#   pulse_fixture.sh start|stop RUNTIME_DIR
# The daemon lives in RUNTIME_DIR (the tests' XDG_RUNTIME_DIR) and is stopped by the process id it
# recorded there, so no other sound server on the machine is touched.
set -eu
action=$1
dir=$2
pidfile="$dir/pulse/pid"

stop_daemon() {
    [ -f "$pidfile" ] || return 0
    pid=$(cat "$pidfile")
    if kill "$pid" 2>/dev/null; then
        i=0
        while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do
            sleep 0.1
            i=$((i + 1))
        done
    fi
    rm -f "$pidfile"
}

case "$action" in
start)
    command -v pulseaudio >/dev/null || { echo "pulseaudio is missing: run scripts/deps.sh" >&2; exit 1; }
    stop_daemon
    mkdir -p "$dir"
    chmod 700 "$dir"
    XDG_RUNTIME_DIR="$dir" pulseaudio --daemonize=yes --exit-idle-time=-1 -n \
        --load="module-null-sink sink_name=null" --load=module-native-protocol-unix
    i=0
    until [ -S "$dir/pulse/native" ] && [ -s "$pidfile" ]; do
        [ $i -lt 100 ] || { echo "pulseaudio did not come up in $dir" >&2; exit 1; }
        sleep 0.1
        i=$((i + 1))
    done
    echo "pulseaudio $(cat "$pidfile") serving $dir/pulse/native"
    ;;
stop)
    stop_daemon
    ;;
*)
    echo "usage: $0 start|stop RUNTIME_DIR" >&2
    exit 2
    ;;
esac
