#!/usr/bin/env python3
"""Synthesises a short drum-and-bass test loop as a 24-bit stereo WAV, so demos need no sample files.

usage: make-demo-loop.py OUT.wav [--seconds S] [--rate HZ]
Deterministic: the same arguments always give the same file.
"""
import argparse
import math
import random
import struct
import wave


def render(seconds, rate):
    n = int(seconds * rate)
    left = [0.0] * n
    right = [0.0] * n
    rng = random.Random(20261216)
    beat = 60.0 / 120.0  # 120 BPM
    sixteenth = beat / 4

    def add(start, samples, pan=0.0):
        gl = math.cos((pan + 1) * math.pi / 4)
        gr = math.sin((pan + 1) * math.pi / 4)
        for i, v in enumerate(samples):
            j = start + i
            if j >= n:
                break
            left[j] += v * gl
            right[j] += v * gr

    def kick():
        out, phase = [], 0.0
        for i in range(int(0.45 * rate)):
            t = i / rate
            f = 45 + 110 * math.exp(-t * 30)
            phase += 2 * math.pi * f / rate
            out.append(0.95 * math.sin(phase) * math.exp(-t * 7) + (0.3 * math.exp(-t * 400) if i < 200 else 0))
        return out

    def snare():
        out, prev = [], 0.0
        for i in range(int(0.3 * rate)):
            t = i / rate
            noise = rng.uniform(-1, 1)
            bright = noise - 0.6 * prev
            prev = noise
            out.append(0.45 * bright * math.exp(-t * 16) + 0.35 * math.sin(2 * math.pi * 185 * t) * math.exp(-t * 22))
        return out

    def hat(open_hat=False):
        out, prev = [], 0.0
        decay = 9 if open_hat else 45
        for i in range(int((0.25 if open_hat else 0.06) * rate)):
            noise = rng.uniform(-1, 1)
            out.append(0.18 * (noise - prev) * math.exp(-i / rate * decay))
            prev = noise
        return out

    def bass(freq, length):
        out, phase, lp = [], 0.0, 0.0
        for i in range(int(length * rate)):
            t = i / rate
            phase = (phase + freq / rate) % 1.0
            saw = 2 * phase - 1
            lp += (saw - lp) * 0.08
            env = min(1.0, t * 200) * math.exp(-t * 2.5)
            out.append(0.4 * lp * env)
        return out

    k, s = kick(), snare()
    notes = [41.2, 41.2, 49.0, 36.7]  # E1 E1 G1 D1, one per bar
    steps = int(seconds / sixteenth)
    for step in range(steps):
        start = int(step * sixteenth * rate)
        pos = step % 16
        if pos in (0, 6, 10):
            add(start, k)
        if pos in (4, 12):
            add(start, s, pan=0.1)
        add(start, hat(open_hat=(pos == 14)), pan=-0.35 if pos % 2 else 0.35)
        if pos in (0, 3, 8, 11):
            bar = (step // 16) % len(notes)
            add(start, bass(notes[bar], sixteenth * 2.5), pan=0.0)

    peak = max(max(abs(v) for v in left), max(abs(v) for v in right))
    gain = 10 ** (-3 / 20) / peak
    return [v * gain for v in left], [v * gain for v in right]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--seconds", type=float, default=8.0)
    parser.add_argument("--rate", type=int, default=48000)
    args = parser.parse_args()

    left, right = render(args.seconds, args.rate)
    frames = bytearray()
    for l, r in zip(left, right):
        for v in (l, r):
            q = max(-8388608, min(8388607, int(round(v * 8388607))))
            frames += struct.pack("<i", q)[:3]
    with wave.open(args.out, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(3)
        w.setframerate(args.rate)
        w.writeframes(bytes(frames))
    print(f"wrote {args.out}: {args.seconds:.1f} s drum loop, {args.rate} Hz, 24-bit stereo")


if __name__ == "__main__":
    main()
