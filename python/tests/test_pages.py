"""Pages between arrays, files and PIL images."""

import numpy as np
import pytest
from PIL import Image

import nyvorn
from conftest import drawn_page


def reference_bits(ink):
    """The modules' layout by numpy: rows packed most significant bit first, padded to 32 bits."""
    packed = np.packbits(ink, axis=1)
    stride = (ink.shape[1] + 31) // 32 * 4
    out = np.zeros((ink.shape[0], stride), np.uint8)
    out[:, :packed.shape[1]] = packed
    return out


@pytest.mark.parametrize("height, width", [(1, 1), (3, 7), (5, 8), (9, 33), (17, 64), (4, 95), (0, 5), (5, 0)])
def test_bool_arrays_pack_and_unpack_exactly(height, width):
    ink = np.random.default_rng(width).random((height, width)) < 0.4
    page = nyvorn.Page(ink)
    assert page.kind == "bilevel" and page.shape == (height, width)
    np.testing.assert_array_equal(page.bits, reference_bits(ink))
    np.testing.assert_array_equal(page.pixels, ink)


@pytest.mark.parametrize("view", [
    lambda a: a[:, ::3],            # columns apart
    lambda a: a[::2, 1:],           # rows apart, offset
    lambda a: a.T,                  # column-major
    lambda a: a[::-1, ::-1],        # negative strides
])
def test_arrays_that_are_not_contiguous_give_the_same_page_as_a_copy(view):
    ink = np.random.default_rng(1).random((40, 90)) < 0.3
    a = view(ink)
    assert not a.flags.c_contiguous
    np.testing.assert_array_equal(nyvorn.Page(a).bits, nyvorn.Page(np.ascontiguousarray(a)).bits)
    grey = view(np.random.default_rng(2).integers(0, 256, (40, 90), dtype=np.uint8))
    np.testing.assert_array_equal(nyvorn.Page(grey).pixels, grey)


def test_read_only_arrays_are_read_and_pages_own_their_pixels():
    ink = np.zeros((10, 20), bool)
    ink[2, 3] = True
    ink.flags.writeable = False
    page = nyvorn.Page(ink)
    page.bits[0, 0] = 0x80  # the page's own memory, not the array's
    assert page.pixels[0, 0] and not ink[0, 0]


def test_colour_pages_are_red_first_and_grey_pages_are_views():
    rgb = np.zeros((4, 5, 3), np.uint8)
    rgb[..., 0], rgb[..., 1], rgb[..., 2] = 10, 20, 30
    page = nyvorn.Page(rgb)
    assert page.kind == "colour" and page.pixels[2, 3].tolist() == [10, 20, 30]
    grey = nyvorn.Page(np.full((3, 3), 200, np.uint8))
    grey.pixels[1, 1] = 7
    assert grey.pixels[1, 1] == 7


@pytest.mark.parametrize("bad, error", [
    (np.zeros((3, 3), np.float32), TypeError),
    (np.zeros((3, 3, 4), np.uint8), TypeError),
    (np.zeros((2, 2, 2), bool), TypeError),
    ([[True]], TypeError),
])
def test_pages_refuse_arrays_they_cannot_hold(bad, error):
    with pytest.raises(error):
        nyvorn.Page(bad)


@pytest.mark.parametrize("ext", ["bmp", "tif", "png"])
@pytest.mark.parametrize("kind", ["bilevel", "grey", "colour"])
def test_every_format_keeps_pixels_and_resolution(tmp_path, ext, kind):
    rng = np.random.default_rng(3)
    pixels = {"bilevel": rng.random((31, 45)) < 0.5,
              "grey": rng.integers(0, 256, (31, 45), dtype=np.uint8),
              "colour": rng.integers(0, 256, (31, 45, 3), dtype=np.uint8)}[kind]
    page = nyvorn.Page(pixels, dpi=(300, 200) if ext != "png" else 300)
    path = tmp_path / f"p.{ext}"
    nyvorn.write(page, path)
    back = nyvorn.read(path)
    assert back.kind == kind and back.dpi == page.dpi and back.source == str(path)
    np.testing.assert_array_equal(back.pixels, pixels)


def test_multi_page_tiff_files_are_read_page_by_page(tmp_path):
    pages = [drawn_page(seed=s) for s in range(3)]
    path = tmp_path / "three.tif"
    nyvorn.write(pages, path, tiff_compression="none")
    assert nyvorn.count_pages(path) == 3
    read = list(nyvorn.pages(path))
    assert [p.page_number for p in read] == [1, 2, 3]
    for made, back in zip(pages, read):
        np.testing.assert_array_equal(back.bits, made.bits)
    np.testing.assert_array_equal(nyvorn.read(path, page=2).bits, pages[1].bits)
    with pytest.raises(IndexError):
        nyvorn.read(path, page=4)


def test_tiff_pages_keep_their_polarity(tmp_path):
    page = drawn_page()
    page.polarity = "paper-is-one"
    nyvorn.write(page, tmp_path / "black.tif")
    nyvorn.write(nyvorn.Page(page.pixels), tmp_path / "white.tif")
    black, white = nyvorn.read(tmp_path / "black.tif"), nyvorn.read(tmp_path / "white.tif")
    assert (black.polarity, white.polarity) == ("paper-is-one", "ink-is-one")
    np.testing.assert_array_equal(black.bits, page.bits)
    np.testing.assert_array_equal(white.bits, page.bits)
    # Stored the other way round: the same pixels, and the file keeps what it was.
    assert (tmp_path / "black.tif").read_bytes() != (tmp_path / "white.tif").read_bytes()
    nyvorn.write(black, tmp_path / "again.tif")
    assert (tmp_path / "again.tif").read_bytes() == (tmp_path / "black.tif").read_bytes()


def test_bmp_and_png_files_hold_one_page(tmp_path):
    with pytest.raises(ValueError, match="one page"):
        nyvorn.write([drawn_page(), drawn_page()], tmp_path / "two.png")


def test_pil_images_convert_both_ways():
    page = drawn_page(width=45, height=13)
    image = page.to_pil()
    assert image.mode == "1" and image.size == (45, 13) and image.info["dpi"] == (300, 300)
    # PIL's "1" images are 0 black, 255 white.
    np.testing.assert_array_equal(np.asarray(image.convert("L")) == 0, page.pixels)
    back = nyvorn.from_pil(image)
    np.testing.assert_array_equal(back.bits, page.bits)
    assert back.dpi == (300, 300)
    rgb = Image.new("RGB", (6, 4), (1, 2, 3))
    assert nyvorn.from_pil(rgb, dpi=200).pixels[0, 0].tolist() == [1, 2, 3]
    assert nyvorn.from_pil(Image.new("RGBA", (2, 2))).kind == "colour"
    grey = nyvorn.Page(np.arange(12, dtype=np.uint8).reshape(3, 4))
    np.testing.assert_array_equal(np.asarray(grey.to_pil()), grey.pixels)


def test_binarize_makes_dark_pixels_ink():
    grey = np.arange(256, dtype=np.uint8).reshape(16, 16)
    np.testing.assert_array_equal(nyvorn.binarize(grey, 100), grey < 100)
    np.testing.assert_array_equal(nyvorn.binarize(grey, threshold=100), grey < 100)
    np.testing.assert_array_equal(nyvorn.binarize(grey, "threshold:100"), grey < 100)
    # The adaptive default finds print on paper lit unevenly: dark strokes on a ramp of light.
    lit = np.tile(np.linspace(120, 250, 200), (60, 1)).astype(np.uint8)
    lit[20:40, 30:170:10] = (lit[20:40, 30:170:10] * 0.4).astype(np.uint8)
    found = nyvorn.binarize(lit)
    assert found[20:40, 30:170:10].all() and found.sum() == 20 * 14
    with pytest.raises(ValueError, match="threshold"):
        nyvorn.binarize(grey, "bright")
    rgb = np.stack([grey, grey, grey], axis=2)
    page = nyvorn.binarize(nyvorn.Page(rgb, dpi=150), 100)
    assert page.kind == "bilevel" and page.dpi == (150, 150)
    np.testing.assert_array_equal(page.pixels, grey < 100)
