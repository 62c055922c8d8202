#!/usr/bin/env bash
# The Standalone as a user starts it, on a display (CTest runs this under xvfb-run) with a JACK server
# of its own (the dummy backend, no sound card): it opens its window, takes JACK as its audio device,
# passes a metronome's clicks from its inputs to its outputs, and quits cleanly on Ctrl-C (SIGINT, which
# the framework's application answers by quitting). The settings it writes go to a scratch home.
# usage: check-standalone.sh STANDALONE
set -euo pipefail
app=$1
. "$(dirname "$0")/../tools/processes.sh" check-standalone
# One server name for every run: JACK keeps a small table of servers in shared memory, and a name of
# its own per run would fill it with the entries of servers that did not end cleanly.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" JACK_DEFAULT_SERVER="varnock-check"
mkdir -p "$HOME/.config"
# The framework's Standalone mutes its input until the user unmutes it (against feedback through a
# microphone): this user has.
cat >"$HOME/.config/VarnockV3.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
XML

jackd --no-realtime -d dummy -r 48000 -p 256 >"$work/jack.log" 2>&1 &
pids+=($!)
jack_wait -w -t 10 >/dev/null || fail "the JACK server did not start"

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
for _ in $(seq 100); do
  jack_lsp 2>/dev/null | grep -q "^VarnockV3:out_2$" && break
  sleep 0.1
done
ports=$(jack_lsp 2>/dev/null)
for port in in_1 in_2 out_1 out_2; do
  echo "$ports" | grep -q "^VarnockV3:$port$" || fail "no JACK port VarnockV3:$port; the ports are: $ports"
done

# Clicks in, the output recorded.
jack_metro -n metro -b 300 -f 880 -A 0.5 -D 20 >"$work/metro.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do jack_lsp 2>/dev/null | grep -q "^metro:" && break; sleep 0.1; done
click=$(jack_lsp 2>/dev/null | grep "^metro:" | head -n 1)
[ -n "$click" ] || fail "the metronome did not start"
for port in in_1 in_2; do jack_connect "$click" "VarnockV3:$port" || fail "cannot connect $click"; done
jack_rec -f "$work/out.wav" -d 2 VarnockV3:out_1 VarnockV3:out_2 >"$work/rec.log" 2>&1 ||
  fail "recording the output failed"
peak=$(/usr/bin/python3 - "$work/out.wav" <<'PY'
import struct, sys, wave
with wave.open(sys.argv[1]) as w:
    frames = w.readframes(w.getnframes())
    width = w.getsampwidth()
if width == 2:
    samples = struct.unpack("<%dh" % (len(frames) // 2), frames)
    print(max(map(abs, samples)) / 32768.0 if samples else 0.0)
elif width == 4:
    samples = struct.unpack("<%di" % (len(frames) // 4), frames)
    print(max(map(abs, samples)) / 2147483648.0 if samples else 0.0)
else:
    samples = frames[2::3]
    print(max(abs(b - 256 if b > 127 else b) for b in samples) / 128.0 if samples else 0.0)
PY
)
/usr/bin/python3 -c "import sys; sys.exit(0 if float('$peak') > 0.05 else 1)" ||
  fail "the clicks did not come through (output peak $peak)"

xwininfo -root -tree | grep -q '"VarnockV3"' || fail "no window named VarnockV3"

# Ctrl-C: the application must end by itself, with status 0.
kill -INT "$app_pid"
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then fail "still running 10 s after Ctrl-C"; fi
status=0
wait "$app_pid" || status=$?
[ "$status" -eq 0 ] || fail "it ended with status $status"
echo "check-standalone: OK: JACK ports, clicks through at peak $peak, quit with status 0"
