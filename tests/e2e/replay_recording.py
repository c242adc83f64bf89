#!/usr/bin/python3
"""Replays an asciicast recording through a terminal emulator (pyte), for the terminal tests.

replay_recording.py frames FILE: after each output event, the screen it leaves, as a line
"@ TIME" and the 25 rows; a screen equal to the one before is left out.
replay_recording.py text FILE: everything that was output, as one text.
"""
import json
import sys

import pyte


def events(path):
    with open(path, encoding="utf-8") as recording:
        header = json.loads(recording.readline())
        for line in recording:
            time, kind, data = json.loads(line)
            yield header, time, kind, data


def frames(path):
    screen = None
    stream = None
    shown = None
    for header, time, kind, data in events(path):
        if screen is None:
            screen = pyte.Screen(header["width"], header["height"])
            stream = pyte.Stream(screen)
        if kind != "o":
            continue
        stream.feed(data)
        rows = list(screen.display)
        if rows == shown:
            continue
        shown = rows
        print("@ %.6f" % time)
        for row in rows:
            print(row.rstrip())


def text(path):
    sys.stdout.write("".join(data for _, _, kind, data in events(path) if kind == "o"))


if __name__ == "__main__":
    {"frames": frames, "text": text}[sys.argv[1]](sys.argv[2])
