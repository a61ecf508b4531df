"""Ctrl-C during a long call: the engine stops at its next checkpoint and KeyboardInterrupt
reaches the caller, well within a second."""

import _thread
import threading
import time

import numpy as np
import pytest

import ortax
from conftest import lines_picture

# Walks of a fiftieth of a pixel (near the least the engine takes) on 768 x 768: half a minute
# of work or more, so only a stop can end it in time.
LONG = dict(step=0.02, threads=2)
LONG_SIDE = 768


def interrupt_after(seconds):
    fired = []

    def fire():
        fired.append(time.monotonic())
        _thread.interrupt_main()

    timer = threading.Timer(seconds, fire)
    timer.start()
    return timer, fired


@pytest.mark.parametrize("raw", [False, True])
def test_keyboard_interrupt_stops_a_long_transform(raw):
    img = lines_picture(LONG_SIDE, LONG_SIDE)
    timer, fired = interrupt_after(0.3)
    with pytest.raises(KeyboardInterrupt):
        try:
            ortax.transform(img, raw=raw, **LONG)
        finally:
            timer.cancel()
    assert fired and time.monotonic() - fired[0] < 0.5
    # Nothing is left running or broken: the next call works.
    assert ortax.transform(lines_picture(16, 16)).shape == (16, 16)


def test_other_threads_run_while_the_engine_works():
    # The GIL is released: a Python thread keeps counting during the transform.
    count = [0]
    stop = threading.Event()

    def spin():
        while not stop.is_set():
            count[0] += 1

    t = threading.Thread(target=spin)
    t.start()
    try:
        ortax.transform(lines_picture(128, 128), step=0.05, threads=1)
    finally:
        stop.set()
        t.join()
    assert count[0] > 1000


def test_keyboard_interrupt_stops_the_finder():
    img = lines_picture(LONG_SIDE, LONG_SIDE)
    timer, fired = interrupt_after(0.3)
    try:
        ortax.find_lines(img, method="high", line_width=6.0, **LONG)
    except KeyboardInterrupt:
        assert fired and time.monotonic() - fired[0] < 0.5
    else:
        timer.cancel()
        if not fired:
            pytest.skip("the finder was done before the interrupt came")
        pytest.fail("the interrupt did not stop the finder")
