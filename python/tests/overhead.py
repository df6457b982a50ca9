"""Measures the package's overhead over the C interface on the standard page, and the threads'
gain: `python3 overhead.py [BIN]` with PYTHONPATH at the build folder's python/ (BIN: the build
folder's bin/, for make_page and the libraries)."""

import concurrent.futures
import ctypes
import os
import statistics
import subprocess
import sys
import tempfile
import time

if len(sys.argv) > 1:
    os.environ["NYVORN_BIN"] = sys.argv[1]
sys.path.insert(0, os.path.dirname(__file__))

import c_interface as c  # noqa: E402
import numpy as np  # noqa: E402

import nyvorn  # noqa: E402


def best_and_median(run, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times) * 1000, statistics.median(times) * 1000


def main():
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "page.bmp")
        subprocess.run([os.path.join(c.BIN, "make_page"), path], check=True)
        page = nyvorn.read(path)
    original = page.bits.copy()
    work_bits = original.copy()

    def c_deskew():
        # What nyvorn deskew asks of the module: measure with the projection method, then straighten.
        work_bits[...] = original
        record = c.init(c.skew, "NySkewInit32", c.SkewParams)
        record.Method, record.Operations = 2, 1
        assert c.call(c.skew.NySkew32, work_bits, page.width, 300, record) == 0
        record.Operations = 2
        assert c.call(c.skew.NySkew32, work_bits, page.width, 300, record) == 0

    copy_only = best_and_median(lambda: np.copyto(work_bits, original), 50)
    c_time = best_and_median(c_deskew, 50)
    py_time = best_and_median(lambda: nyvorn.deskew(page), 50)
    array = page.pixels
    array_time = best_and_median(lambda: nyvorn.deskew(array), 20)
    c_only = (c_time[0] - copy_only[0], c_time[1] - copy_only[1])
    print(f"deskew, standard page: C interface {c_only[0]:.2f} ms best / {c_only[1]:.2f} ms median; "
          f"nyvorn.deskew(page) {py_time[0]:.2f} / {py_time[1]:.2f} ms "
          f"({100 * (py_time[1] / c_only[1] - 1):+.1f} % median); "
          f"nyvorn.deskew(bool array) {array_time[0]:.2f} / {array_time[1]:.2f} ms")

    pages = [page.copy() for _ in range(64)]
    for workers in (1, 8):
        start = time.perf_counter()
        # Each result is dropped once made, as a pipeline that writes its pages drops them.
        if workers == 1:
            for p in pages:
                nyvorn.clean(p)
        else:
            with concurrent.futures.ThreadPoolExecutor(workers) as pool:
                for _ in pool.map(nyvorn.clean, pages):
                    pass
        elapsed = time.perf_counter() - start
        print(f"clean, 64 standard pages, {workers} thread{'s' if workers > 1 else ''}: {elapsed:.2f} s, "
              f"{64 / elapsed:.1f} pages/s")


if __name__ == "__main__":
    main()
