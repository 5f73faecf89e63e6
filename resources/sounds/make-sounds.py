#!/usr/bin/env python3
"""Makes the program's four short sounds as 44.1 kHz mono 16-bit WAV files.

Run from anywhere: python3 resources/sounds/make-sounds.py. The output is deterministic, so the
committed files change only when this script does.
"""
import math
import os
import struct
import wave

RATE = 44100


def envelope(t, length, attack, decay):
    """A short attack, an exponential decay and a 5 ms fade at the end."""
    rise = min(1.0, t / attack) if attack > 0 else 1.0
    fall = math.exp(-t / decay)
    tail = min(1.0, (length - t) / 0.005)
    return rise * fall * max(0.0, tail)


def render(length, voice, peak):
    count = int(RATE * length)
    samples = [voice(i / RATE) for i in range(count)]
    top = max(abs(s) for s in samples) or 1.0
    return [s / top * peak for s in samples]


def pop(t):
    # A quick drop in pitch: a soft "pop".
    length = 0.09
    phase = 2 * math.pi * (300 * t + 600 * 0.02 * (1 - math.exp(-t / 0.02)))
    return math.sin(phase) * envelope(t, length, 0.002, 0.025)


def tink(t):
    # Inharmonic partials of a small bell.
    length = 0.16
    partials = [(1.0, 1.0), (2.76, 0.45), (5.40, 0.25)]
    tone = sum(a * math.sin(2 * math.pi * 2200 * r * t) for r, a in partials)
    return tone * envelope(t, length, 0.001, 0.04)


def funk(t):
    # Two falling notes with a hollow, odd-harmonic timbre.
    length = 0.30
    freq = 520 if t < 0.11 else 390
    start = 0.0 if t < 0.11 else 0.11
    local = t - start
    tone = sum(math.sin(2 * math.pi * freq * k * t) / k for k in (1, 3, 5))
    return tone * envelope(local, length - start, 0.004, 0.07) * min(1.0, (length - t) / 0.005)


def basso(t):
    # A low, buzzy tone with a slight wobble.
    length = 0.42
    freq = 130 * (1 + 0.01 * math.sin(2 * math.pi * 6 * t))
    tone = sum(math.sin(2 * math.pi * freq * k * t) / k for k in range(1, 9))
    return tone * envelope(t, length, 0.006, 0.16)


SOUNDS = {
    "Pop": (0.09, pop, 0.55),
    "Tink": (0.16, tink, 0.45),
    "Funk": (0.30, funk, 0.5),
    "Basso": (0.42, basso, 0.5),
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, (length, voice, peak) in SOUNDS.items():
        data = render(length, voice, peak)
        frames = b"".join(struct.pack("<h", int(round(s * 32767))) for s in data)
        with wave.open(os.path.join(here, name + ".wav"), "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(RATE)
            out.writeframes(frames)


if __name__ == "__main__":
    main()
