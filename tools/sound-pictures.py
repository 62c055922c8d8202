#!/usr/bin/python3
"""Draws the plug-in's sound as pictures, measured by running test signals through varnock-render.

usage: sound-pictures.py [--renderer PATH] [--out DIR] [--numbers FILE.json] [--quick] [--jobs N]

Every curve is measured from what the real renderer writes; nothing here models the processing. The
pictures go to DIR (default docs/images/ beside this folder): sound-saturation.png, sound-harmonics.png,
sound-compressor.png, sound-filters.png, sound-aliasing.png and sound-step.png. --numbers also writes the
measured values that the pictures show as JSON, with any text that reaches past a picture's edge;
--quick measures with coarser steps and shorter signals (for tests); --jobs sets how many renders run at
once (default: the number of cores).

Debian's python3-numpy and python3-matplotlib run under Debian's own interpreter, hence /usr/bin/python3.
"""
import argparse
import concurrent.futures
import json
import os
import re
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
COLOURS = ["#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b"]
DEFAULT_CRUST = -11  # the parameter's default, dB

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
    def __init__(self, path, work, jobs):
        self.path, self.work, self.count = path, work, 0
        self.pool = concurrent.futures.ThreadPoolExecutor(max_workers=jobs)
        self.latencies = {}  # OVX index -> the latency the renderer's summary reports, samples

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
            found = re.search(r"latency (\d+) samples", done.stdout)
            if found:
                self.latencies[int(chosen["os"])] = int(found.group(1))
            return read_wav(base + "-out.wav")

        return self.pool.submit(run)

    def render(self, signal, settings):
        return self.render_async(signal, settings).result()


# Text that reaches past a picture's edge, by picture: a title or label cut off where the page shows it.
OUTSIDE = {}


def save(fig, out, name):
    """Lays the picture out and writes it, noting any text that reaches past its edge: the figure's and
    the axes' titles, labels, legends and annotations one by one, and whatever else is drawn (tick labels
    among it) through the bounds of everything the picture draws."""
    fig.tight_layout()
    fig.canvas.draw()
    renderer = fig.canvas.get_renderer()
    frame = fig.bbox

    def past_edge(box):
        return box.x0 < frame.x0 - 0.5 or box.y0 < frame.y0 - 0.5 or box.x1 > frame.x1 + 0.5 or box.y1 > frame.y1 + 0.5

    texts = list(fig.texts)
    for ax in fig.axes:
        texts += [ax.title, ax._left_title, ax._right_title, ax.xaxis.label, ax.yaxis.label] + list(ax.texts)
        legend = ax.get_legend()
        if legend is not None:
            texts += list(legend.get_texts()) + [legend.get_title()]
    outside = [t.get_text() for t in texts
               if t.get_visible() and t.get_text().strip() and past_edge(t.get_window_extent(renderer))]
    drawn = fig.get_tightbbox(renderer).transformed(fig.dpi_scale_trans)
    if not outside and past_edge(drawn):
        outside.append("something drawn (a tick label?) spans %.0f..%.0f x %.0f..%.0f pixels of %.0f x %.0f"
                       % (drawn.x0, drawn.x1, drawn.y0, drawn.y1, frame.width, frame.height))
    OUTSIDE[name] = outside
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
    compressor idle. Each sample's output depends only on its input. Every panel has the same scales, so
    TYPE I's straight line leaves the plot where CRUST takes it past full scale."""
    n = 401 if quick else 4001
    ramp = np.linspace(-1.0, 1.0, n)
    crusts = [DEFAULT_CRUST, 0, 10]
    jobs = {(t, c): r.render_async(stereo(ramp), {t: 1, "knob1": c}) for t, _ in TYPES for c in crusts}
    numbers = {}
    fig, axes = plt.subplots(2, 2, figsize=(10, 7.6), sharex=True, sharey=True)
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
            label = "CRUST " + signed_db(crust) + (" (default)" if crust == DEFAULT_CRUST else "")
            ax.plot(ramp, y, color=colour, lw=2.5 if crust == DEFAULT_CRUST else 2, label=label)
        ax.plot(ramp, ramp, color="0.55", lw=1, ls=":", label="output = input")
        ax.set_title(type_name)
        ax.axhline(0, color="0.3", lw=0.6)
        ax.axvline(0, color="0.3", lw=0.6)
        ax.set_ylim(-1.05, 1.05)
        ax.legend(loc="upper left")
    for ax in axes[1]:
        ax.set_xlabel("input sample value (1 = 0 dBFS)")
    for ax in axes[:, 0]:
        ax.set_ylabel("output sample value")
    fig.suptitle("Saturation: the transfer curve of each TYPE at three CRUST settings\n"
                 "a slow ramp; compressor idle (SMASH 0, ATK SLOW) but for its fixed -1 dB trim;\n"
                 "filters off, OVX off, MIX 100 %, OUTPUT 0 dB, AUTO GAIN off")
    save(fig, out, "sound-saturation.png")
    return numbers


# --- Saturation: what is heard ----------------------------------------------------------------------

def harmonics(r, out, quick):
    """A 100 Hz sine at -6 dBFS peak through each TYPE at two CRUST settings: the level of harmonics 2 to 9
    against the sine's own (a whole number of periods, so each harmonic is one bin). And a 100 Hz sine at
    -18 dBFS RMS across CRUST with AUTO GAIN on, as it is by default: the output level against the input,
    so each TYPE's level drop shows beside what AUTO GAIN makes up."""
    settle, length = RATE // 4, RATE if not quick else RATE // 2
    t = np.arange(settle + length) / RATE
    tone = np.sin(2 * np.pi * 100 * t)
    crusts = [DEFAULT_CRUST, 10]
    jobs = {(ty, c): r.render_async(stereo(0.5 * tone), {ty: 1, "knob1": c}) for ty, _ in TYPES for c in crusts}
    sweep = sorted(set(np.arange(-24, 10.01, 6 if quick else 2).tolist() + [DEFAULT_CRUST, 10]))
    level = 10 ** (-18 / 20) * np.sqrt(2)
    sweep_jobs = {(ty, c): r.render_async(stereo(level * tone), {ty: 1, "knob1": float(c), "autoGain": 1})
                  for ty, _ in TYPES for c in sweep}
    floor = -120.0
    orders = np.arange(2, 10)

    def harmonic_levels(type_id, crust):
        """Harmonics 2 to 9 against the sine, in dB (a whole number of periods: each harmonic is one bin)."""
        y = jobs[(type_id, crust)].result()[settle:settle + length, 0]
        spectrum = np.abs(np.fft.rfft(y))
        bin_of = lambda h: int(round(h * 100 * length / RATE))  # noqa: E731
        return [float(db(spectrum[bin_of(h)] / spectrum[bin_of(1)])) for h in orders]

    numbers = {"harmonics dB against the sine": {}, "output against input dB, AUTO GAIN on": {}}
    fig, axes = plt.subplots(1, 3, figsize=(10.4, 4.9), gridspec_kw={"width_ratios": [1, 1, 1.15]})
    width = 0.27
    for ax, crust in zip(axes[:2], crusts):
        for k, ((type_id, type_name), colour) in enumerate(zip(TYPES[1:], COLOURS[1:])):
            levels = harmonic_levels(type_id, crust)
            numbers["harmonics dB against the sine"]["%s, CRUST %+d dB" % (type_name, crust)] = dict(
                zip([str(h) for h in orders], levels))
            shown = np.maximum(levels, floor)
            ax.bar(orders + (k - 1) * width, shown - floor, width, bottom=floor, color=colour,
                   label=type_name.split(" (")[0])
        numbers["harmonics dB against the sine"]["TYPE I (clean), CRUST %+d dB" % crust] = dict(
            zip([str(h) for h in orders], harmonic_levels("TypeA power", crust)))
        ax.set_ylim(floor, 15)  # room for the legend above the bars
        ax.set_yticks(np.arange(floor, 1, 20))
        ax.set_xticks(orders)
        ax.set_xlabel("harmonic (x 100 Hz)")
        ax.set_title("CRUST %s%s" % (signed_db(crust), " (default)" if crust == DEFAULT_CRUST else ""))
        ax.legend(loc="upper center", ncol=3, fontsize=9, handlelength=1, columnspacing=1)
    axes[0].set_ylabel("harmonic against the sine (dB)")
    for (type_id, type_name), colour in zip(TYPES, COLOURS):
        change = []
        for c in sweep:
            y = sweep_jobs[(type_id, c)].result()[settle:settle + length, 0]
            change.append(float(db(np.sqrt(np.mean(y ** 2))) + 18))
        numbers["output against input dB, AUTO GAIN on"][type_name] = dict(zip(["%+g" % c for c in sweep], change))
        axes[2].plot(sweep, change, color=colour, lw=2, label=type_name)
    axes[2].axvline(DEFAULT_CRUST, color="0.4", lw=0.8, ls=":")
    axes[2].set_xlabel("CRUST (dB)")
    axes[2].set_ylabel("output against input (dB)")
    axes[2].set_title("level: -18 dBFS RMS in, AUTO GAIN on", fontsize=11)
    axes[2].annotate("default", (DEFAULT_CRUST, axes[2].get_ylim()[1]), textcoords="offset points", xytext=(3, -12),
                     fontsize=9, color="0.3")
    axes[2].legend(loc="lower left", fontsize=9)
    fig.suptitle("Saturation as heard: harmonics of a 100 Hz sine at -6 dBFS peak, and each TYPE's level\n"
                 "TYPE I adds none, the others odd ones only; compressor idle, filters off, OVX off,\n"
                 "MIX 100 %, OUTPUT 0 dB")
    save(fig, out, "sound-harmonics.png")
    return numbers


# --- Compressor: the static curve --------------------------------------------------------------------

def thd(y, f, length):
    """Total harmonic distortion of a sine of f Hz (a whole number of periods in `length` samples), in %:
    harmonics 2 to 10 below half the rate against the fundamental."""
    spectrum = np.abs(np.fft.rfft(y[:length]))
    bin_of = lambda h: int(round(h * f * length / RATE))  # noqa: E731
    power = sum(spectrum[bin_of(h)] ** 2 for h in range(2, 11) if h * f < RATE / 2)
    return float(100 * np.sqrt(power) / spectrum[bin_of(1)])


def compressor_static(r, out, quick):
    """A 1 kHz sine (left = right) in rising steps; each step's level is read once it has settled. The
    gain reduction is each step's gain against the gain at -120 dBFS, where nothing is reduced. Below,
    the distortion the compressor adds to a held sine at SMASH 10, against the sine's frequency: FAST's
    gain follows each half-wave, which on bass is heard as distortion."""
    step_db = 6 if quick else 2
    hold = 0.12 if quick else 0.2
    levels = np.arange(-80, 0.01, step_db)
    all_levels = np.concatenate([[-120.0], levels])
    per = int(hold * RATE)
    t = np.arange(per * len(all_levels)) / RATE
    amplitude = np.repeat(10 ** (all_levels / 20) * np.sqrt(2), per)  # RMS level of the sine in dBFS
    x = amplitude * np.sin(2 * np.pi * 1000 * t)
    smashes = [0, 5, 10, 15, 20, 25]
    modes = [(1, "FAST"), (0, "SLOW")]
    jobs = {(m, s): r.render_async(stereo(x), {"knob2": s, "AttacK power": m}) for m, _ in modes for s in smashes}

    thd_freqs = [30, 50, 100, 300, 1000, 5000] if quick else [30, 40, 50, 70, 100, 150, 200, 300, 500, 700, 1000,
                                                              2000, 5000]
    settle, length = RATE // 2, RATE
    tone_t = np.arange(settle + length) / RATE
    thd_jobs = {(m, f): r.render_async(stereo(10 ** (-20 / 20) * np.sqrt(2) * np.sin(2 * np.pi * f * tone_t)),
                                       {"knob2": 10, "AttacK power": m})
                for m, _ in modes for f in thd_freqs}

    def rms(v, k):  # the last half of step k
        part = v[k * per + per // 2:(k + 1) * per]
        return np.sqrt(np.mean(part ** 2))

    numbers = {}
    fig = plt.figure(figsize=(10, 11))
    grid = fig.add_gridspec(3, 2, height_ratios=[1, 1, 0.9])
    axes = np.array([[fig.add_subplot(grid[i, j]) for j in range(2)] for i in range(2)])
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
            label = "SMASH %d%s" % (smash, " (default)" if smash == 0 else "")
            axes[0, col].plot(in_db[1:], out_db[1:], color=colour, lw=2, marker="." if quick else None, label=label)
            axes[1, col].plot(in_db[1:], reduction, color=colour, lw=2, label=label)
        axes[0, col].plot(levels, levels, color="0.55", lw=1, ls=":", label="output = input")
        axes[0, col].set_title("ATK %s%s: input against output" % (mode_name, " (default)" if mode else ""))
        axes[1, col].set_title("ATK %s: gain reduction" % mode_name)
        axes[0, col].set_ylabel("output level (dBFS RMS)")
        axes[1, col].set_ylabel("gain reduction (dB)")
        axes[1, col].set_xlabel("input level (dBFS RMS, 1 kHz sine)")
        axes[0, col].legend(loc="lower right", fontsize=8.5)
        axes[1, col].legend(loc="lower left", fontsize=8.5)
        for row in range(2):
            axes[row, col].set_xlim(levels[0], levels[-1])

    ax = fig.add_subplot(grid[2, :])
    numbers["THD at SMASH 10, -20 dBFS RMS sine, %"] = {}
    for (mode, mode_name), colour in zip(modes, [COLOURS[1], COLOURS[0]]):
        values = [thd(thd_jobs[(mode, f)].result()[settle:, 0], f, length) for f in thd_freqs]
        numbers["THD at SMASH 10, -20 dBFS RMS sine, %"][mode_name] = dict(zip([str(f) for f in thd_freqs], values))
        ax.semilogx(thd_freqs, np.maximum(values, 0.01), color=colour, lw=2, marker="o", label="ATK " + mode_name)
        for f, v in zip(thd_freqs, values):
            if f in (50, 100, 1000):
                ax.annotate("%.1f %%" % v if v >= 0.05 else "< 0.01 %" if v < 0.01 else "%.2f %%" % v, (f, max(v, 0.01)), textcoords="offset points", xytext=(4, 6), fontsize=9,
                            color=colour)
    ax.set_yscale("log")
    ax.set_ylim(0.01, 30)
    ax.set_xlim(thd_freqs[0] * 0.9, thd_freqs[-1] * 1.1)
    ax.set_xticks([30, 50, 100, 200, 500, 1000, 2000, 5000])
    ax.set_xticklabels(["30", "50", "100", "200", "500", "1k", "2k", "5k"])
    ax.set_yticks([0.01, 0.1, 1, 10])
    ax.set_yticklabels(["0.01", "0.1", "1", "10"])
    ax.set_xlabel("sine frequency (Hz)")
    ax.set_ylabel("THD (%)")
    ax.set_title("distortion the compressor adds at SMASH 10: a -20 dBFS RMS sine, harmonics 2 to 10")
    ax.legend(loc="upper right")
    fig.suptitle("Compressor: static curves for SMASH 0 to 25 in both ATK modes, and FAST's distortion on bass\n"
                 "held sines; CRUST 0 dB, TYPE I, filters off, OVX off, MIX 100 %, OUTPUT 0 dB,\n"
                 "AUTO GAIN off (so the output includes the compressor's make-up gain)")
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
        ("PRE FILTER, before the saturation", [("knob3", "PRE HP", [50, 150, 500]),
                                                ("knob4", "PRE LP", [3000, 8000, 16000])]),
        ("POST FILTER, after the compressor", [("knob5", "POST HP", [40, 200, 800]),
                                                ("knob6", "POST LP", [1000, 4000, 12000])]),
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
        ax.set_title(title)
        ax.set_xlabel("frequency (Hz)")
        ax.set_xlim(10, RATE / 2)
        ax.set_ylim(-30, 3)
        ax.legend(loc="lower center", ncol=2)
        ax.set_xticks([10, 100, 1000, 10000, 20000])
        ax.set_xticklabels(["10", "100", "1k", "10k", "20k"])
    axes[0].set_ylabel("magnitude (dB)")
    fig.suptitle("Cut filters HP and LP: magnitude responses at 48 kHz (first order, 6 dB per octave)\n"
                 "an impulse through each filter alone, against the render with every filter off; "
                 "dotted line: -3 dB")
    save(fig, out, "sound-filters.png")
    return numbers


# --- Aliasing ------------------------------------------------------------------------------------

def blackman_harris(n):
    k = np.arange(n) * 2 * np.pi / n
    return 0.35875 - 0.48829 * np.cos(k) + 0.14128 * np.cos(2 * k) - 0.01168 * np.cos(3 * k)


def largest_alias(y, f, window, freqs, top=RATE / 2):
    """The largest line of the spectrum up to `top` Hz that is not the sine f or one of its harmonics below
    half the rate (in dBFS, a full-scale sine reading 0), and where it is."""
    spectrum = db(np.abs(np.fft.rfft(y * window)) * 2 / np.sum(window))
    harmonic = np.zeros(len(freqs), dtype=bool)
    for k in range(1, int(RATE / 2 / f) + 1):
        harmonic |= np.abs(freqs - k * f) < 30
    candidates = (~harmonic) & (freqs > 50) & (freqs <= top)
    k = int(np.argmax(np.where(candidates, spectrum, -400)))
    return spectrum, float(spectrum[k]), float(freqs[k])


def aliasing(r, out, quick):
    """Sines driven hard into TYPE IV at each OVX factor; every line of the output that is not the sine or
    one of its harmonics in the band is aliasing: a harmonic above half the rate folded back into the
    band. On top, the largest alias against the sine's frequency, 1 to 20 kHz (frequencies in whole hertz
    that share no factor with the rate, so no alias hides under a harmonic); below, the whole spectrum for
    a 9 kHz sine, whose harmonics all lie above the band (27, 45, 63 kHz ...)."""
    fft_n = 16384 if quick else 65536
    settle = RATE // 10
    t = np.arange(settle + fft_n) / RATE
    settings = {"TypeD power": 1, "knob1": 10}
    sweep = [1009, 3001, 9001, 15013, 20011] if quick else [
        1009, 1499, 2003, 3001, 4001, 5003, 6007, 7001, 8009, 9001, 10007, 12007, 14009, 16001, 18013, 20011]
    jobs = [r.render_async(stereo(0.5 * np.sin(2 * np.pi * 9000 * t)), dict(settings, os=i)) for i in range(4)]
    sweep_jobs = {(i, f): r.render_async(stereo(0.5 * np.sin(2 * np.pi * f * t)), dict(settings, os=i))
                  for i in range(4) for f in sweep}
    window = blackman_harris(fft_n)
    freqs = np.fft.rfftfreq(fft_n, 1 / RATE)
    numbers = {}
    fig = plt.figure(figsize=(10, 10.5))
    grid = fig.add_gridspec(3, 2, height_ratios=[1.25, 1, 1])
    top = fig.add_subplot(grid[0, :])
    spectra = [fig.add_subplot(grid[1 + i // 2, i % 2]) for i in range(4)]
    for i, name in enumerate(OS_NAMES):
        values = [largest_alias(sweep_jobs[(i, f)].result()[settle:settle + fft_n, 0], f, window, freqs, 20000)[1:]
                  for f in sweep]
        latency = r.latencies.get(i)
        numbers["OVX " + name] = {"largest alias to 20 kHz, dBFS, by input Hz": {str(f): v[0] for f, v in zip(sweep, values)},
                                  "latency samples": latency}
        top.plot([f / 1000 for f in sweep], [v[0] for v in values], color=COLOURS[i], lw=2, marker="o", ms=4,
                 label="OVX %s (latency %s samples)" % (name, latency))
    top.set_xlim(0, 21)
    top.set_ylim(-140, -10)
    top.set_xlabel("sine frequency (kHz)")
    top.set_ylabel("largest alias (dBFS)")
    top.set_title("largest alias heard (20 Hz to 20 kHz) against the sine's frequency; the sine: -11.5 dBFS",
                  fontsize=11)
    top.legend(loc="lower right", ncol=2)
    for ax, job, name, colour in zip(spectra, jobs, OS_NAMES, COLOURS):
        y = job.result()[settle:settle + fft_n, 0]
        spectrum, alias, at = largest_alias(y, 9000, window, freqs)
        fundamental = float(np.max(spectrum[np.abs(freqs - 9000) < 300]))
        numbers["OVX " + name].update({"largest alias dBFS": alias, "at Hz": at, "fundamental dBFS": fundamental})
        ax.plot(freqs / 1000, spectrum, color=colour, lw=0.8)
        ax.plot([at / 1000], [alias], "o", color="k", ms=5)
        ax.set_title("9 kHz, OVX %s: largest alias %.1f dBFS" % (name, alias), fontsize=11)
        ax.set_ylim(-150, 0)
        ax.set_xlim(0, RATE / 2000)
    for ax in spectra[2:]:
        ax.set_xlabel("frequency (kHz)")
    for ax in spectra[::2]:
        ax.set_ylabel("level (dBFS)")
    fig.suptitle("Aliasing: sines at -6 dBFS through TYPE IV with CRUST +10 dB, at 48 kHz\n"
                 "SMASH 0, ATK SLOW, filters off, MIX 100 %, OUTPUT 0 dB, AUTO GAIN off")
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
    parser.add_argument("--out", default=os.path.normpath(os.path.join(HERE, "..", "docs", "images")))
    parser.add_argument("--numbers", help="write the measured values here (JSON)")
    parser.add_argument("--quick", action="store_true", help="coarser and shorter measurements")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2, help="renders at once")
    args = parser.parse_args()
    if not os.access(args.renderer, os.X_OK):
        sys.exit("sound-pictures: no renderer at %s (build the varnock-render target, or pass --renderer)"
                 % args.renderer)
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="varnock-pictures-") as work:
        r = Renderer(os.path.abspath(args.renderer), work, max(1, args.jobs))
        numbers = {}
        for name, draw in [("saturation", saturation), ("harmonics", harmonics), ("compressor", compressor_static),
                           ("filters", filters), ("aliasing", aliasing), ("step", step_response)]:
            numbers[name] = draw(r, args.out, args.quick)
            print("wrote %s" % os.path.join(args.out, "sound-%s.png" % name))
        r.pool.shutdown()
    numbers["text outside the picture"] = OUTSIDE
    for name, texts in OUTSIDE.items():
        for text in texts:
            print("sound-pictures: %s: text reaches past the picture's edge: %r" % (name, text), file=sys.stderr)
    if args.numbers:
        with open(args.numbers, "w") as f:
            json.dump(numbers, f, indent=1)


if __name__ == "__main__":
    main()
