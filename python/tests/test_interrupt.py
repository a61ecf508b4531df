"""Ctrl-C during a long call: the engine stops at its next checkpoint and KeyboardInterrupt
reaches the caller, well within a second."""

import _thread
import os
import signal
import subprocess
import sys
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


def test_keyboard_interrupt_stops_a_batch_on_the_thread_pool(tmp_path):
    paths = []
    for k in range(8):
        p = tmp_path / f"p{k}.bmp"
        ortax.write(p, lines_picture(LONG_SIDE, LONG_SIDE, seed=k))
        paths.append(p)
    timer, fired = interrupt_after(0.5)
    with pytest.raises(KeyboardInterrupt):
        try:
            ortax.batch(paths, workers=4, step=0.02, method="high", line_width=6.0)
        finally:
            timer.cancel()
    # Within a few hundredths of a second (python/bench measures it); not after the files.
    assert fired and time.monotonic() - fired[0] < 0.5
    # The workers' calls were stopped: they end at their next checkpoint.
    deadline = time.monotonic() + 2.0
    while time.monotonic() < deadline and threading.active_count() > 1:
        time.sleep(0.01)
    assert threading.active_count() == 1


# A script whose long call runs on another thread while the main thread is interrupted
# twice, or ends.
SCRIPT = """
import os, signal, sys, threading, time
import numpy as np, ortax
img = np.random.default_rng(1).integers(0, 255, (768, 768)).astype(np.uint8)
t = threading.Thread(target=ortax.transform, args=(img,),
                     kwargs=dict(step=0.02, threads=1), daemon={daemon})
t.start()
time.sleep(0.3)
print("started", flush=True)
if {twice}:
    try:
        t.join()
    except KeyboardInterrupt:
        print("first", flush=True)
        t.join()
"""


@pytest.mark.parametrize("daemon,twice", [(False, True), (True, False)],
                         ids=["two Ctrl-Cs", "the interpreter ending"])
def test_the_process_never_aborts(daemon, twice):
    proc = subprocess.Popen([sys.executable, "-c", SCRIPT.format(daemon=daemon, twice=twice)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            env=os.environ)
    try:
        assert proc.stdout.readline() == "started\n"
        if twice:
            for _ in range(2):
                time.sleep(0.3)
                proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(timeout=60)
    finally:
        proc.kill()
    assert "terminate called" not in err and "Fatal Python error" not in err, err
    assert proc.returncode not in (-signal.SIGABRT, -signal.SIGSEGV), err
