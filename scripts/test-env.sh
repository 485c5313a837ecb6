#!/usr/bin/env bash
# Private services for the tests, each in its own runtime folder under one temporary root:
# an X server (Xvfb), a D-Bus session bus, a PulseAudio server with a null sink (and a reader of its
# monitor, so that the sink runs in real time), and a tray host on the X server.
# Source this file, then call test_env_start; test_env_stop ends what it started, by PID.
# Nothing here touches the machine's own display, sound or session.

test_env_pids=()

test_env_start() {
    TEST_ENV_ROOT=$(mktemp -d /tmp/lumora-test-env.XXXXXX)
    export TEST_ENV_ROOT
    local x="$TEST_ENV_ROOT/x" bus="$TEST_ENV_ROOT/dbus" pulse="$TEST_ENV_ROOT/pulse"
    mkdir -p "$x" "$bus" "$pulse" "$TEST_ENV_ROOT/home"
    chmod 700 "$TEST_ENV_ROOT" "$pulse"

    # X server: let it choose a free display number.
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >"$x/log" 2>&1 3>"$x/display" &
    test_env_pids+=($!)
    local i
    for i in $(seq 1 100); do
        [ -s "$x/display" ] && break
        sleep 0.05
    done
    if [ ! -s "$x/display" ]; then
        echo "test-env: Xvfb did not start" >&2
        cat "$x/log" >&2
        return 1
    fi
    export DISPLAY=":$(head -n1 "$x/display")"

    # D-Bus session bus.
    local out
    out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --nopidfile 2>"$bus/log")
    export DBUS_SESSION_BUS_ADDRESS=$(echo "$out" | sed -n 1p)
    test_env_pids+=("$(echo "$out" | sed -n 2p)")

    # PulseAudio with a null sink, reachable only through its own socket.
    export XDG_RUNTIME_DIR="$pulse" PULSE_RUNTIME_PATH="$pulse/run" PULSE_STATE_PATH="$pulse/state"
    export PULSE_COOKIE="$pulse/cookie" XDG_CONFIG_HOME="$pulse/config" XDG_CACHE_HOME="$pulse/cache"
    export PULSE_SERVER="unix:$pulse/native"
    mkdir -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --realtime=no --log-target=stderr \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$pulse/native" \
        -L "module-null-sink sink_name=lumora_test rate=44100" \
        -L "module-always-sink" >"$pulse/log" 2>&1 &
    test_env_pids+=($!)
    for i in $(seq 1 100); do
        pactl info >/dev/null 2>&1 && break
        sleep 0.05
    done
    if ! pactl info >/dev/null 2>&1; then
        echo "test-env: PulseAudio did not start" >&2
        cat "$pulse/log" >&2
        return 1
    fi
    pactl set-default-sink lumora_test >/dev/null
    # A low-latency reader of the monitor keeps the null sink rendering in real time.
    parec --latency-msec=20 -d lumora_test.monitor >/dev/null 2>&1 &
    test_env_pids+=($!)

    # A tray host for the notification-area icon.
    if command -v trayer >/dev/null 2>&1; then
        trayer --edge top --align right --SetDockType false --SetPartialStrut false >"$x/trayer.log" 2>&1 &
        test_env_pids+=($!)
    fi
    export HOME_FOR_TESTS="$TEST_ENV_ROOT/home"
    echo "test-env: DISPLAY=$DISPLAY PULSE_SERVER=$PULSE_SERVER"
}

test_env_stop() {
    local pid
    for pid in "${test_env_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${test_env_pids[@]}"; do
        for _ in $(seq 1 40); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
        kill -9 "$pid" 2>/dev/null || true
    done
    test_env_pids=()
    [ -n "${TEST_ENV_ROOT:-}" ] && rm -rf "$TEST_ENV_ROOT"
}
