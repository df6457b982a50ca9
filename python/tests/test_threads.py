"""Pages on several threads at once: the same results as one after another, and the interpreter free
while a module works."""

import concurrent.futures
import threading
import time

import numpy as np
import pytest

import nyvorn
from conftest import drawn_page


def test_threads_give_the_results_of_one_thread(form):
    pages = [form] + [drawn_page(width=900, height=700, seed=s) for s in range(15)]
    alone = [nyvorn.clean(p) for p in pages]
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        together = list(pool.map(nyvorn.clean, pages))
        symbols = list(pool.map(lambda r: nyvorn.codeone.read(nyvorn.codeone.write(f"page {r}", dpi=300).page),
                                range(16)))
    for one, many in zip(alone, together):
        np.testing.assert_array_equal(one.page.bits, many.page.bits)
        assert one.skew.angle == many.skew.angle
    assert [s[0].data for s in symbols] == [f"page {r}".encode() for r in range(16)]


def test_modules_let_go_of_the_interpreter_while_they_work(form):
    # This thread notes the time again and again while another cleans pages. A module that held
    # the interpreter's lock would leave no note within its calls but the one a forced switch at
    # each call's start may let through, whatever the load of the machine.
    calls, notes = [], []
    done = threading.Event()

    def work():
        for _ in range(3):
            start = time.perf_counter()
            nyvorn.clean(form)
            calls.append((start, time.perf_counter()))
        done.set()

    worker = threading.Thread(target=work)
    worker.start()
    while not done.is_set():
        notes.append(time.perf_counter())
        time.sleep(0)
    worker.join()
    within = sum(1 for t in notes if any(a < t < b for a, b in calls))
    assert within > 10 * len(calls)
