"""Pages on several threads at once: the same results as one after another, and faster."""

import concurrent.futures
import os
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


@pytest.mark.skipif((os.cpu_count() or 1) < 4, reason="needs 4 processors")
def test_modules_let_go_of_the_interpreter_while_they_work(form):
    pages = [form] * 8

    def elapsed(run):
        start = time.perf_counter()
        run()
        return time.perf_counter() - start

    # Rounds of each, interleaved, and the best of each: a busy moment of a shared machine then
    # slows both alike.
    serial, parallel = [], []
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        for _ in range(3):
            serial.append(elapsed(lambda: [nyvorn.clean(p) for p in pages]))
            parallel.append(elapsed(lambda: list(pool.map(nyvorn.clean, pages))))
    # Four threads that held the lock would take as long as one.
    assert min(parallel) < min(serial) / 1.5
