"""Pages the tests share: the standard page of the benchmarks, the bundled sample form, and small
pages drawn in code."""

import os
import subprocess
import sys

import numpy as np
import pytest

sys.path.insert(0, os.path.dirname(__file__))

import c_interface  # noqa: E402
import nyvorn  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SAMPLE = os.path.join(ROOT, "samples", "form.bmp")
SCANS = os.path.join(ROOT, "..", "shared", "fixtures", "scans")


@pytest.fixture(scope="session")
def standard_path(tmp_path_factory):
    """The standard page (A4, 300 dpi, text, a ruled grid, specks, turned by 1.5 degrees) as BMP."""
    path = str(tmp_path_factory.mktemp("standard") / "page.bmp")
    subprocess.run([os.path.join(c_interface.BIN, "make_page"), path], check=True)
    return path


@pytest.fixture(scope="session")
def standard_page(standard_path):
    return nyvorn.read(standard_path)


@pytest.fixture
def form():
    return nyvorn.read(SAMPLE)


def drawn_page(width=301, height=157, seed=7, dpi=300):
    """A small page of random words and a rule, an odd width so the last byte is partly used."""
    rng = np.random.default_rng(seed)
    ink = np.zeros((height, width), dtype=bool)
    for _ in range(60):
        y, x = rng.integers(0, height - 8), rng.integers(0, width - 20)
        ink[y:y + rng.integers(2, 8), x:x + rng.integers(3, 20)] = True
    ink[height // 2, 5:width - 5] = True
    ink[height // 2 + 1, 5:width - 5] = True
    ink |= rng.random((height, width)) < 0.002
    return nyvorn.Page(ink, dpi=dpi)
