#!/usr/bin/env bash
# The LV2 window in jalv.gtk3, a GTK3 host that embeds it through suil and gives it no scale, on a desktop
# scaled to 1 and to 2 the way GNOME publishes it (the XSettings Gdk/WindowScalingFactor and Xft/DPI,
# served by xsettingsd). At 1 the window opens at its default 825 x 392; at 2 at twice that, in a host
# frame that fits it exactly (not twice its size, not cut to half), and it fills the frame again after the
# host resizes it. A desktop that publishes only a DPI (Xft/DPI 144, as a text scale of 1.5 does) gets it
# at 1.5 times.
# usage: check-jalv-scale.sh LV2_DIR URI   (CTest runs it under xvfb-run, on a screen large enough)
set -euo pipefail
dir=$(cd "$1" && pwd) uri=$2
. "$(dirname "$0")/../tools/processes.sh" check-jalv-scale
# The window's size is stored for all users where the plug-in may write there (run as root): moved aside
# and put back, so that the check starts from the default size and leaves none of its own. Where it
# cannot be moved (someone else's), the plug-in reads it too, so the opening size is whatever it says.
common=/var/.VarnockV3/VarnockV3.settings
starts_at_default=true
if [ -e "$common" ]; then mv "$common" "$work/common.settings" 2>/dev/null || starts_at_default=false; fi
on_exit() {
  if [ -f "$work/common.settings" ]; then
    mv -f "$work/common.settings" "$common"
  elif [ "$starts_at_default" = true ]; then
    rm -f "$common"
  fi
}
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" JACK_DEFAULT_SERVER="varnock-scale"
export LV2_PATH="$dir"
# GTK would take these over the desktop's settings, and so would the plug-in where the desktop says nothing.
unset GDK_SCALE GDK_DPI_SCALE
mkdir -p "$XDG_CONFIG_HOME"

# "TOP_W TOP_H PLUG_W PLUG_H UI_W UI_H TOP_ID" of jalv's window: its frame, the socket's plug that holds
# the plug-in's window, and that window; nothing until all three exist.
geometry() {
  xwininfo -root -tree 2>/dev/null | /usr/bin/python3 -c '
import re, sys
rows = []
for line in sys.stdin:
    m = re.match(r"^(\s*)(0x[0-9a-f]+) (.*?)\s+(\d+)x(\d+)[+-]", line)
    if m:
        rows.append((len(m.group(1)), m.group(2), m.group(3), int(m.group(4)), int(m.group(5))))
for i, (depth, wid, name, w, h) in enumerate(rows):
    if not name.startswith("\"VarnockV3\":"):
        continue
    inside = []
    for row in rows[i + 1:]:
        if row[0] <= depth:
            break
        inside.append(row)
    plugs = [r for r in inside if r[2].startswith("\"jalv.gtk3\":")]
    if not plugs:
        continue
    plug = plugs[0]
    below = []
    for row in inside[inside.index(plug) + 1:]:
        if row[0] <= plug[0]:
            break
        below.append(row)
    if below:
        ui = below[0]
        print(w, h, plug[3], plug[4], ui[3], ui[4], wid)
        break
'
}
# Waits until the geometry exists and has stayed the same for a second; writes it to $work/geometry, and
# fails when it never does. (Not run in a subshell, so that its failure ends the check, and open_with's
# processes stay known to stop_started.)
settled() {
  local last="" now="" same=0
  for _ in $(seq 150); do
    kill -0 "${pids[-1]}" 2>/dev/null || break # jalv has ended
    now=$(geometry)
    if [ -n "$now" ] && [ "$now" = "$last" ]; then
      same=$((same + 1))
      [ "$same" -ge 10 ] && break
    else
      same=0
    fi
    last=$now
    sleep 0.1
  done
  [ -z "$now" ] || [ "$same" -ge 10 ] || fail "jalv's window did not settle within 15 s (last: $now)"
  echo "$now" >"$work/geometry"
}
# Whether two sizes agree within a few pixels (the third argument; 2 if none) of rounding.
near() { local tolerance=${3:-2}; [ $(($1 - $2)) -le "$tolerance" ] && [ $(($2 - $1)) -le "$tolerance" ]; }

# Starts the desktop's settings (each argument one), JACK and jalv, and waits for the window to settle.
open_with() {
  printf '%s\n' "$@" >"$work/xsettings.conf"
  xsettingsd -c "$work/xsettings.conf" >"$work/xsettingsd.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do
    xprop -root 2>/dev/null | grep -q . && xwininfo -root -tree 2>/dev/null | grep -q xsettingsd && break
    sleep 0.1
  done
  jackd --no-realtime -d dummy -r 48000 -p 256 >"$work/jack.log" 2>&1 &
  pids+=($!)
  jack_wait -w -t 10 >/dev/null 2>&1 || fail "the JACK server did not start"
  jalv.gtk3 "$uri" >"$work/jalv.log" 2>&1 &
  pids+=($!)
  settled
}

open_with "Gdk/WindowScalingFactor 1" "Xft/DPI $((96 * 1024))"
read -r _ _ plug_w plug_h w1 h1 _ <"$work/geometry" || true
[ -n "${w1:-}" ] || fail "jalv showed no plug-in window at scale 1"
echo "check-jalv-scale: scale 1: window ${w1}x${h1} in a ${plug_w}x${plug_h} frame"
near "$plug_w" "$w1" && near "$plug_h" "$h1" || fail "at scale 1 the frame (${plug_w}x${plug_h}) does not fit the window (${w1}x${h1})"
if [ "$starts_at_default" = true ]; then
  near "$w1" 825 && near "$h1" 392 || fail "at scale 1 the window opened at ${w1}x${h1}, not its default 825x392"
fi
stop_started

open_with "Xft/DPI $((144 * 1024))"
read -r _ _ plug_w plug_h w15 h15 _ <"$work/geometry" || true
[ -n "${w15:-}" ] || fail "jalv showed no plug-in window at 144 dpi"
echo "check-jalv-scale: 144 dpi: window ${w15}x${h15} in a ${plug_w}x${plug_h} frame"
near "$((2 * w15))" $((3 * w1)) 6 && near "$((2 * h15))" $((3 * h1)) 6 ||
  fail "at 144 dpi the window is ${w15}x${h15}, not 1.5 times its ${w1}x${h1} at scale 1"
near "$plug_w" "$w15" && near "$plug_h" "$h15" || fail "at 144 dpi the frame (${plug_w}x${plug_h}) does not fit the window (${w15}x${h15})"
stop_started

open_with "Gdk/WindowScalingFactor 2" "Xft/DPI $((2 * 96 * 1024))"
read -r top_w top_h plug_w plug_h w2 h2 top <"$work/geometry" || true
[ -n "${w2:-}" ] || fail "jalv showed no plug-in window at scale 2"
echo "check-jalv-scale: scale 2: window ${w2}x${h2} in a ${plug_w}x${plug_h} frame"
near "$w2" $((2 * w1)) && near "$h2" $((2 * h1)) ||
  fail "at scale 2 the window is ${w2}x${h2}, not twice its ${w1}x${h1} at scale 1"
near "$plug_w" "$w2" && near "$plug_h" "$h2" || fail "at scale 2 the frame (${plug_w}x${plug_h}) does not fit the window (${w2}x${h2})"

# The host resizes its window: suil sets the plug-in's window to the new allocation itself.
xdotool windowsize "$top" $((top_w + 400)) $((top_h + 200))
sleep 1
settled
read -r _ _ plug_w plug_h w3 h3 _ <"$work/geometry" || true
[ -n "${w3:-}" ] || fail "jalv's window went away after the resize"
echo "check-jalv-scale: scale 2, host window resized: window ${w3}x${h3} in a ${plug_w}x${plug_h} frame"
[ "$plug_w" -gt "$w2" ] || fail "the host's frame did not grow (${plug_w}x${plug_h})"
near "$plug_w" "$w3" && near "$plug_h" "$h3" || fail "after the host's resize the window (${w3}x${h3}) does not fill the frame (${plug_w}x${plug_h})"
echo "check-jalv-scale: OK"
