#!/usr/bin/python3
"""Draws the plug-in's sound as pictures, measured by running test signals through varnock-render.

usage: sound-pictures.py [--renderer PATH] [--out DIR] [--numbers FILE.json] [--quick]

Every curve is measured from what the real renderer writes; nothing here models the processing. The
pictures go to DIR (default docs/ beside this folder): sound-saturation.png, sound-compressor.png,
sound-filters.png, sound-aliasing.png and sound-step.png. --numbers also writes the measured values that
the pictures show as JSON; --quick measures with coarser steps and shorter signals (for tests).

Debian's python3-numpy and python3-matplotlib run under Debian's own interpreter, hence /usr/bin/python3.
"""
import argparse
import concurrent.futures
import json
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

RATE = 48000
HERE = os.path.dirname(os.path.abspath(__file__))

# Every setting spelled out, so that no picture depends on the defaults. With SMASH 0 and ATK SLOW the
# compressor never reduces gain (its side chain is scaled by SMASH), leaving only its fixed -1 dB input
# trim; AUTO GAIN off keeps the output gain where OUTPUT puts it.
NEUTRAL = {
    "knob1": 0, "knob2": 0, "knob3": 20, "knob4": 20000, "knob5": 20, "knob6": 20000, "knob7": 100,
    "knob8": 0, "AttacK power": 0, "poweR power": 1, "phasE power": 0, "TypeA power": 1, "autoGain": 0,
    "os": 0,
}
TYPES = [("TypeA power", "TYPE I (clean)"), ("TypeB power", "TYPE II (mild)"),
         ("TypeC power", "TYPE III (medium)"), ("TypeD power", "TYPE IV (heavy)")]
OS_NAMES = ["off", "2x", "4x", "8x"]
COLOURS = ["#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e"]

plt.rcParams.update({
    "font.size": 11, "axes.titlesize": 12, "axes.labelsize": 11, "legend.fontsize": 9.5,
    "figure.titlesize": 13, "axes.grid": True, "grid.alpha": 0.35, "savefig.dpi": 100,
})


# --- WAV files as the renderer reads and writes them: 32-bit float ---------------------------------

def write_wav(path, samples, rate=RATE):
    data = np.asarray(samples, dtype="<f4")
    if data.ndim == 1:
        data = data[:, None]
    channels = data.shape[1]
    fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * channels * 4, channels * 4, 32)
    body = data.tobytes()
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(body)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(body)) + body)


def read_wav(path):
    with open(path, "rb") as f:
        raw = f.read()
    if raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise ValueError(path + " is not a WAV file")
    pos, tag, channels, bits, data = 12, None, None, None, None
    while pos + 8 <= len(raw):
        cid, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
        chunk = raw[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels, _, _, _, bits = struct.unpack("<HHIIHH", chunk[:16])
            if tag == 0xFFFE:  # extensible: the real format is the sub-format's first two bytes
                tag = struct.unpack("<H", chunk[24:26])[0]
        elif cid == b"data":
            data = chunk
        pos += 8 + size + (size & 1)
    if tag != 3 or bits != 32 or data is None:
        raise ValueError(path + ": expected 32-bit float WAV")
    return np.frombuffer(data, dtype="<f4").reshape(-1, channels).astype(np.float64)


# --- Running the renderer --------------------------------------------------------------------------

class Renderer:
    def __init__(self, path, work):
        self.path, self.work, self.count = path, work, 0
        self.pool = concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2)

    def render_async(self, signal, settings):
        """Renders `signal` (frames x channels) with NEUTRAL overridden by `settings`; returns a future of
        the output samples."""
        self.count += 1
        base = os.path.join(self.work, "r%04d" % self.count)
        write_wav(base + "-in.wav", signal)
        args = [self.path, base + "-in.wav", base + "-out.wav", "--bits", "32f"]
        chosen = dict(NEUTRAL)
        chosen.update(settings)
        # A TYPE set on selects it alone, so only the one wanted is passed.
        for type_id, _ in TYPES:
            if type_id in chosen and chosen[type_id] == 0:
                del chosen[type_id]
        for key, value in chosen.items():
            args += ["--set", "%s=%s" % (key, value)]

        def run():
            done = subprocess.run(args, capture_output=True, text=True)
            if done.returncode != 0:
                raise RuntimeError("varnock-render failed (%d): %s\n%s" % (done.returncode, " ".join(args),
                                                                             done.stderr))
            return read_wav(base + "-out.wav")

        return self.pool.submit(run)

    def render(self, signal, settings):
        return self.render_async(signal, settings).result()


def save(fig, out, name):
    fig.tight_layout()
    fig.savefig(os.path.join(out, name))
    plt.close(fig)


def stereo(x):
    return np.stack([x, x], axis=1)


def db(x):
    return 20 * np.log10(np.maximum(np.abs(x), 1e-20))


def signed_db(v):
    return "%+g dB" % v if v else "0 dB"


# --- Saturation: the static transfer curve ---------------------------------------------------------

def saturation(r, out, quick):
    """Input sample value against output sample value: a slow ramp, no filters, no oversampling, the
    compressor idle. Each sample's output depends only on its input."""
    n = 401 if quick else 4001
    ramp = np.linspace(-1.0, 1.0, n)
    crusts = [-11, 0, 10]
    jobs = {(t, c): r.render_async(stereo(ramp), {t: 1, "knob1": c}) for t, _ in TYPES for c in crusts}
    numbers = {}
    fig, axes = plt.subplots(2, 2, figsize=(10, 7.4), sharex=True)
    for ax, (type_id, type_name) in zip(axes.flat, TYPES):
        numbers[type_name] = {}
        for colour, crust in zip(COLOURS, crusts):
            y = jobs[(type_id, crust)].result()[:n, 0]
            mid = n // 2
            slope = (y[mid + 1] - y[mid - 1]) / (ramp[mid + 1] - ramp[mid - 1])
            numbers[type_name]["crust %+d dB" % crust] = {
                "largest output": float(np.max(np.abs(y))), "slope at 0": float(slope),
                "odd symmetry error": float(np.max(np.abs(y + y[::-1]))),
                "never falls": bool(np.all(np.diff(y) >= -1e-7))}
            ax.plot(ramp, y, color=colour, lw=2, label="CRUST " + signed_db(crust))
        ax.plot(ramp, ramp, color="0.55", lw=1, ls=":", label="output = input")
        ax.set_title(type_name)
        ax.axhline(0, color="0.3", lw=0.6)
        ax.axvline(0, color="0.3", lw=0.6)
        ax.legend(loc="upper left")
    for ax in axes[1]:
        ax.set_xlabel("input sample value (1 = 0 dBFS)")
    for ax in axes[:, 0]:
        ax.set_ylabel("output sample value")
    fig.suptitle("Saturation: static transfer curve of each TYPE at three CRUST settings\n"
                 "measured with a slow ramp; SMASH 0 and ATK SLOW (compressor idle but for its fixed -1 dB "
                 "trim),\nfilters off, OVX off, MIX 100 %, OUTPUT 0 dB, AUTO GAIN off")
    save(fig, out, "sound-saturation.png")
    return numbers


# --- Compressor: the static curve --------------------------------------------------------------------

def compressor_static(r, out, quick):
    """A 1 kHz sine (left = right) in rising steps; each step's level is read once it has settled. The
    gain reduction is each step's gain against the gain at -120 dBFS, where nothing is reduced."""
    step_db = 6 if quick else 2
    hold = 0.12 if quick else 0.2
    levels = np.arange(-80, 0.01, step_db)
    all_levels = np.concatenate([[-120.0], levels])
    per = int(hold * RATE)
    t = np.arange(per * len(all_levels)) / RATE
    amplitude = np.repeat(10 ** (all_levels / 20) * np.sqrt(2), per)  # RMS level of the sine in dBFS
    x = amplitude * np.sin(2 * np.pi * 1000 * t)
    smashes = [5, 10, 15, 20, 25]
    modes = [(1, "FAST"), (0, "SLOW")]
    jobs = {(m, s): r.render_async(stereo(x), {"knob2": s, "AttacK power": m}) for m, _ in modes for s in smashes}

    def rms(v, k):  # the last half of step k
        part = v[k * per + per // 2:(k + 1) * per]
        return np.sqrt(np.mean(part ** 2))

    numbers = {}
    fig, axes = plt.subplots(2, 2, figsize=(10, 8), sharex=True)
    for col, (mode, mode_name) in enumerate(modes):
        numbers[mode_name] = {}
        for colour, smash in zip(COLOURS, smashes):
            y = jobs[(mode, smash)].result()[:, 0]
            out_db = np.array([db(rms(y, k)) for k in range(len(all_levels))])
            in_db = np.array([db(rms(x, k)) for k in range(len(all_levels))])
            gain = out_db - in_db
            reduction = gain[1:] - gain[0]
            numbers[mode_name]["smash %d" % smash] = {
                "input dBFS RMS": [float(v) for v in in_db[1:]], "output dBFS RMS": [float(v) for v in out_db[1:]],
                "gain reduction dB": [float(v) for v in reduction]}
            axes[0, col].plot(in_db[1:], out_db[1:], color=colour, lw=2, marker="." if quick else None,
                              label="SMASH %d" % smash)
            axes[1, col].plot(in_db[1:], reduction, color=colour, lw=2, label="SMASH %d" % smash)
        axes[0, col].plot(levels, levels, color="0.55", lw=1, ls=":", label="output = input")
        axes[0, col].set_title("ATK %s: input against output" % mode_name)
        axes[1, col].set_title("ATK %s: gain reduction" % mode_name)
        axes[0, col].set_ylabel("output level (dBFS RMS)")
        axes[1, col].set_ylabel("gain reduction (dB)")
        axes[1, col].set_xlabel("input level (dBFS RMS, 1 kHz sine)")
        axes[0, col].legend(loc="lower right")
        axes[1, col].legend(loc="lower left")
        axes[0, col].set_xlim(levels[0], levels[-1])
    fig.suptitle("Compressor: static curves for SMASH 5 to 25 in both ATK modes\n"
                 "a 1 kHz sine held at each level; CRUST 0 dB, TYPE I, filters off, OVX off, MIX 100 %,\n"
                 "OUTPUT 0 dB, AUTO GAIN off (so the output includes the compressor's make-up gain)")
    save(fig, out, "sound-compressor.png")
    return numbers


# --- Cut filters ---------------------------------------------------------------------------------

def filters(r, out, quick):
    """An impulse through each cut filter alone; its spectrum over that of the same render with every
    filter off (which leaves the compressor's fixed trim) is the filter's response."""
    n = RATE // 4 if quick else RATE
    impulse = np.zeros(n)
    impulse[100] = 0.5
    reference = r.render_async(stereo(impulse), {})
    panels = [
        ("before the saturation (PRE)", [("knob3", "PRE LO CUT", [50, 150, 500]),
                                         ("knob4", "PRE HI CUT", [3000, 8000, 16000])]),
        ("after the compressor (POST)", [("knob5", "POST LO CUT", [40, 200, 800]),
                                         ("knob6", "POST HI CUT", [1000, 4000, 12000])]),
    ]
    jobs = {(k, f): r.render_async(stereo(impulse), {k: f}) for _, knobs in panels for k, _, fs in knobs for f in fs}
    ref_spectrum = np.fft.rfft(reference.result()[:, 0])
    freqs = np.fft.rfftfreq(n, 1 / RATE)
    shown = (freqs >= 10) & (freqs <= RATE / 2)
    numbers = {}
    fig, axes = plt.subplots(1, 2, figsize=(10, 4.6), sharey=True)
    for ax, (title, knobs) in zip(axes, panels):
        for (knob, name, cutoffs), shade in zip(knobs, [COLOURS[0], COLOURS[1]]):
            for i, cutoff in enumerate(cutoffs):
                spectrum = np.fft.rfft(jobs[(knob, cutoff)].result()[:, 0])
                response = db(spectrum / ref_spectrum)
                # Where the response crosses -3 dB, between the bins on either side.
                below = response < -3.0
                edge = np.nonzero(below[1:] != below[:-1])[0]
                edge = edge[(freqs[edge] > 1)]
                crossing = None
                if len(edge):
                    k = edge[0]
                    a, b = response[k], response[k + 1]
                    crossing = float(freqs[k] + (freqs[k + 1] - freqs[k]) * (-3.0 - a) / (b - a))
                label = "%s %s" % (name, ("%g Hz" % cutoff) if cutoff < 1000 else "%g kHz" % (cutoff / 1000))
                numbers[label] = {"set Hz": cutoff, "-3 dB at Hz": crossing,
                                  "dB at 10 Hz": float(np.interp(10, freqs, response)),
                                  "dB at 1 kHz": float(np.interp(1000, freqs, response)),
                                  "dB at 20 kHz": float(np.interp(20000, freqs, response))}
                ax.semilogx(freqs[shown], response[shown], color=shade, lw=2, alpha=[1.0, 0.75, 0.5][i],
                            ls=["-", "--", "-."][i], label=label)
        ax.axhline(-3, color="0.4", lw=0.8, ls=":")
        ax.set_title("Cut filters " + title)
        ax.set_xlabel("frequency (Hz)")
        ax.set_xlim(10, RATE / 2)
        ax.set_ylim(-30, 3)
        ax.legend(loc="lower center", ncol=2)
        ax.set_xticks([10, 100, 1000, 10000, 20000])
        ax.set_xticklabels(["10", "100", "1k", "10k", "20k"])
    axes[0].set_ylabel("magnitude (dB)")
    fig.suptitle("Cut filters: magnitude responses at 48 kHz (first order, 6 dB per octave; "
                 "dotted line: -3 dB)\nmeasured with an impulse, each filter alone, against the render "
                 "with every filter off")
    save(fig, out, "sound-filters.png")
    return numbers


# --- Aliasing ------------------------------------------------------------------------------------

def blackman_harris(n):
    k = np.arange(n) * 2 * np.pi / n
    return 0.35875 - 0.48829 * np.cos(k) + 0.14128 * np.cos(2 * k) - 0.01168 * np.cos(3 * k)


def aliasing(r, out, quick):
    """A 9 kHz sine driven hard into TYPE IV at each OVX factor. At 48 kHz every harmonic of 9 kHz lies
    above the audio band (27, 45, 63 kHz ...), so every line other than 9 kHz in the output is aliasing:
    harmonics folded back into the band. The largest is measured in dBFS (a full-scale sine reads 0)."""
    fft_n = 16384 if quick else 65536
    settle = RATE // 10
    t = np.arange(settle + fft_n) / RATE
    x = 0.5 * np.sin(2 * np.pi * 9000 * t)
    settings = {"TypeD power": 1, "knob1": 10}
    jobs = [r.render_async(stereo(x), dict(settings, os=i)) for i in range(4)]
    window = blackman_harris(fft_n)
    freqs = np.fft.rfftfreq(fft_n, 1 / RATE)
    numbers = {}
    fig, axes = plt.subplots(4, 1, figsize=(10, 9), sharex=True, sharey=True)
    for ax, job, name, colour in zip(axes, jobs, OS_NAMES, COLOURS):
        y = job.result()[settle:settle + fft_n, 0]
        spectrum = db(np.abs(np.fft.rfft(y * window)) * 2 / np.sum(window))
        fundamental = np.abs(freqs - 9000) < 300
        candidates = (~fundamental) & (freqs > 50)
        k = int(np.argmax(np.where(candidates, spectrum, -400)))
        numbers["OVX " + name] = {"largest alias dBFS": float(spectrum[k]), "at Hz": float(freqs[k]),
                                  "fundamental dBFS": float(np.max(spectrum[fundamental]))}
        ax.plot(freqs / 1000, spectrum, color=colour, lw=1,
                label="OVX %s: largest alias %.1f dBFS at %.1f kHz" % (name, spectrum[k], freqs[k] / 1000))
        ax.plot([freqs[k] / 1000], [spectrum[k]], "o", color="k", ms=5)
        ax.set_ylim(-160, 30)  # room for the legend above the lines
        ax.annotate("the sine", (9.2, numbers["OVX " + name]["fundamental dBFS"]), fontsize=9, va="top")
        ax.set_ylabel("level (dBFS)")
        ax.legend(loc="upper right")
    axes[-1].set_xlabel("frequency (kHz)")
    axes[-1].set_xlim(0, RATE / 2000)
    fig.suptitle("Aliasing: spectrum of a 9 kHz sine at -6 dBFS through TYPE IV with CRUST +10 dB, at 48 kHz\n"
                 "every line but 9 kHz is a harmonic folded back; SMASH 0, ATK SLOW, filters off, MIX 100 %, "
                 "OUTPUT 0 dB, AUTO GAIN off")
    save(fig, out, "sound-aliasing.png")
    return numbers


# --- Compressor: the step response -----------------------------------------------------------------

def step_response(r, out, quick):
    """A 1 kHz sine (left = right) steps from -60 to -20 dBFS peak and back. With both channels equal,
    the compressor's own saturation leaves the waveform alone, so each sample's gain is the output over the
    input; against the gain before the step it is the gain reduction. Only samples away from the zero
    crossings are used."""
    before, loud, after = 0.3, (0.3 if quick else 0.5), (0.6 if quick else 1.0)
    n = int((before + loud + after) * RATE)
    t = np.arange(n) / RATE
    amplitude = np.where((t >= before) & (t < before + loud), 10 ** (-20 / 20), 10 ** (-60 / 20))
    x = amplitude * np.sin(2 * np.pi * 1000 * t)
    modes = [(1, "FAST"), (0, "SLOW")]
    smash = 10
    jobs = {m: r.render_async(stereo(x), {"knob2": smash, "AttacK power": m}) for m, _ in modes}
    usable = np.abs(np.sin(2 * np.pi * 1000 * t)) > 0.5
    up, down = int(before * RATE), int((before + loud) * RATE)
    numbers = {}
    fig, axes = plt.subplots(1, 2, figsize=(10, 4.6), sharey=True, gridspec_kw={"width_ratios": [1, 2]})
    for (mode, name), colour in zip(modes, [COLOURS[1], COLOURS[0]]):
        y = jobs[mode].result()[:n, 0]
        gain = np.full(n, np.nan)
        gain[usable] = y[usable] / x[usable]
        resting = np.nanmedian(gain[int(0.1 * RATE):up])
        reduction = db(gain / resting)
        held = np.nanmedian(reduction[down - int(0.05 * RATE):down])

        def time_to(fraction, start, stop, rising):
            target = held * fraction
            seg = reduction[start:stop]
            hit = np.nonzero(np.isfinite(seg) & ((seg <= target) if rising else (seg >= target)))[0]
            return float(hit[0] / RATE * 1000) if len(hit) else None

        numbers[name] = {"gain reduction held dB": float(held),
                         "ms to 90 % of it after the step up": time_to(0.9, up, down, True),
                         "ms to recover 90 % after the step down": time_to(0.1, down, n, False),
                         "dB at the end": float(np.nanmedian(reduction[n - int(0.02 * RATE):]))}
        label = "ATK %s: 90 %% of %.1f dB in %.2f ms, 90 %% recovered in %.0f ms" % (
            name, -held, numbers[name]["ms to 90 % of it after the step up"],
            numbers[name]["ms to recover 90 % after the step down"])
        ms_up = (np.arange(n) - up) / RATE * 1000
        ms_down = (np.arange(n) - down) / RATE * 1000
        keep = usable
        axes[0].plot(ms_up[keep], reduction[keep], ".", color=colour, ms=2.5, label=label)
        axes[1].plot(ms_down[keep], reduction[keep], ".", color=colour, ms=2, label=label)
    axes[0].set_xlim(-2, 10)
    axes[0].set_title("attack: after the step up")
    axes[1].set_xlim(-20, min(after * 1000, 600))
    axes[1].set_title("release: after the step down")
    axes[0].set_ylabel("gain reduction (dB)")
    for ax in axes:
        ax.set_xlabel("time (ms)")
        ax.axvline(0, color="0.3", lw=0.8)
    axes[1].legend(loc="lower right", markerscale=4)
    fig.suptitle("Compressor: gain reduction against time for a step from -60 to -20 dBFS peak and back\n"
                 "1 kHz sine, SMASH %d, CRUST 0 dB, TYPE I, filters off, OVX off, MIX 100 %%; each dot is one "
                 "sample" % smash)
    save(fig, out, "sound-step.png")
    return numbers


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--renderer", default=os.path.normpath(os.path.join(HERE, "..", "build", "varnock-render")))
    parser.add_argument("--out", default=os.path.normpath(os.path.join(HERE, "..", "docs")))
    parser.add_argument("--numbers", help="write the measured values here (JSON)")
    parser.add_argument("--quick", action="store_true", help="coarser and shorter measurements")
    args = parser.parse_args()
    if not os.access(args.renderer, os.X_OK):
        sys.exit("sound-pictures: no renderer at %s (build the varnock-render target, or pass --renderer)"
                 % args.renderer)
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="varnock-pictures-") as work:
        r = Renderer(os.path.abspath(args.renderer), work)
        numbers = {}
        for name, draw in [("saturation", saturation), ("compressor", compressor_static), ("filters", filters),
                           ("aliasing", aliasing), ("step", step_response)]:
            numbers[name] = draw(r, args.out, args.quick)
            print("wrote %s" % os.path.join(args.out, "sound-%s.png" % name))
        r.pool.shutdown()
    if args.numbers:
        with open(args.numbers, "w") as f:
            json.dump(numbers, f, indent=1)


if __name__ == "__main__":
    main()
