"""Pages the tests share: the bundled sample form (A4 at 300 dpi, skewed, speckled, ruled) and
small pages drawn in code."""

import os
import sys

import numpy as np
import pytest

sys.path.insert(0, os.path.dirname(__file__))

import nyvorn  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SAMPLE = os.path.join(ROOT, "samples", "form.bmp")
SCANS = os.path.join(ROOT, "..", "shared", "fixtures", "scans")


@pytest.fixture
def form():
    """The sample form, read afresh for each test."""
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
