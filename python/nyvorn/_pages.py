"""Pages: pixels as numpy arrays, in and out of files and PIL images.

A 1-bit page keeps its pixels packed the way the modules read them (eight to a byte, rows padded
to 32 bits), so that the modules work on them without a copy; ``page.pixels`` unpacks them into a
bool array, True for ink, and assigning an array packs it again. Grey and colour pages are viewed
directly: ``page.pixels`` is a view of the page's own memory."""

from __future__ import annotations

import os
from typing import Iterable, Iterator, Optional, Tuple, Union

import numpy as np

from . import _nyvorn

Dpi = Union[None, int, Tuple[int, int]]
PathLike = Union[str, "os.PathLike[str]"]

_KINDS = {1: "bilevel", 8: "grey", 24: "colour"}
_POLARITIES = ("ink-is-one", "paper-is-one")


def _buffer_from_array(pixels: np.ndarray) -> "_nyvorn.PageBuffer":
    if not isinstance(pixels, np.ndarray):
        raise TypeError(f"expected a numpy array, not {type(pixels).__name__}")
    if pixels.dtype == np.bool_:
        return _nyvorn.PageBuffer.from_bool(pixels)
    if pixels.dtype == np.uint8:
        return _nyvorn.PageBuffer.from_levels(pixels)
    raise TypeError(
        f"expected a bool array (True is ink), a uint8 grey array or a uint8 RGB array, not {pixels.dtype}")


class Page:
    """One page: its pixels, its resolution, the polarity it is written with, and where it came from.

    ``Page(pixels, dpi=300)`` makes a page from a 2-D bool array (True is ink), a 2-D uint8 array of
    grey levels (0 black) or a (height, width, 3) uint8 RGB array; the pixels are copied (packed,
    for a bool array). Attributes:

    - ``kind``: "bilevel", "grey" or "colour".
    - ``pixels``: a bilevel page's pixels as a new 2-D bool array (unpacked on each read; assign an
      array to change them), or a view of a grey or colour page's own pixels. Assigning gives the
      page new memory: arrays taken from it before keep the old pixels.
    - ``bits``: a bilevel page's packed pixels, (height, stride) uint8, writable, in the modules'
      layout: a set bit is ink, the leftmost pixel is the most significant bit.
    - ``dpi``: (horizontal, vertical) dots per inch, or None when unknown.
    - ``polarity``: how a bilevel page is stored in a TIFF file: "ink-is-one" (min-is-white, the
      default) or "paper-is-one" (min-is-black); a page read from TIFF has its file's, and
      ``write`` stores it so. The arrays are always True for ink.
    - ``page_number``: the page's place in the file it was read from, from 1 (1 for other pages).
    - ``source``: the file it was read from, or None.
    """

    __slots__ = ("_buffer", "_polarity", "page_number", "source")

    def __init__(self, pixels: np.ndarray, *, dpi: Dpi = None, polarity: str = "ink-is-one",
                 page_number: int = 1, source: Optional[str] = None):
        self._buffer = _buffer_from_array(pixels)
        self.dpi = dpi
        self.polarity = polarity
        self.page_number = page_number
        self.source = source

    @classmethod
    def _wrap(cls, buffer: "_nyvorn.PageBuffer", *, polarity: str = "ink-is-one", page_number: int = 1,
              source: Optional[str] = None) -> "Page":
        page = cls.__new__(cls)
        page._buffer = buffer
        page._polarity = polarity
        page.page_number = page_number
        page.source = source
        return page

    def _derive(self, buffer: "_nyvorn.PageBuffer") -> "Page":
        """A page with these pixels and this page's other attributes."""
        return Page._wrap(buffer, polarity=self._polarity, page_number=self.page_number, source=self.source)

    @classmethod
    def blank(cls, width: int, height: int, *, kind: str = "bilevel", dpi: Dpi = None) -> "Page":
        """A page of paper: no ink on a bilevel page, white on a grey or colour one."""
        bits = {v: k for k, v in _KINDS.items()}.get(kind)
        if bits is None:
            raise ValueError(f"kind is {kind!r}; it takes bilevel, grey or colour")
        page = cls._wrap(_nyvorn.PageBuffer.blank(width, height, bits))
        page.dpi = dpi
        return page

    @property
    def kind(self) -> str:
        return _KINDS[self._buffer.bits_per_pixel]

    @property
    def width(self) -> int:
        return self._buffer.width

    @property
    def height(self) -> int:
        return self._buffer.height

    @property
    def shape(self) -> Tuple[int, ...]:
        """The shape of ``pixels``: (height, width), or (height, width, 3) for a colour page."""
        return (self.height, self.width, 3) if self.kind == "colour" else (self.height, self.width)

    @property
    def dpi(self) -> Optional[Tuple[int, int]]:
        x, y = self._buffer.xdpi, self._buffer.ydpi
        return None if x == 0 else (x, y or x)

    @dpi.setter
    def dpi(self, dpi: Dpi) -> None:
        if dpi is None:
            x = y = 0
        elif isinstance(dpi, (int, np.integer)):
            x = y = int(dpi)
        else:
            x, y = (int(v) for v in dpi)
        if not (0 <= x < 1 << 29 and 0 <= y < 1 << 29):
            raise ValueError(f"dpi {dpi} is no resolution (0 to 2^29 - 1 dots per inch)")
        self._buffer.xdpi, self._buffer.ydpi = x, y

    @property
    def polarity(self) -> str:
        return self._polarity

    @polarity.setter
    def polarity(self, polarity: str) -> None:
        if polarity not in _POLARITIES:
            raise ValueError(f"polarity is {polarity!r}; it takes ink-is-one or paper-is-one")
        self._polarity = polarity

    @property
    def bits(self) -> np.ndarray:
        if self.kind != "bilevel":
            raise TypeError(f"a {self.kind} page has no packed bits; use pixels")
        return np.asarray(self._buffer)

    @property
    def pixels(self) -> np.ndarray:
        if self.kind == "bilevel":
            out = np.empty((self.height, self.width), dtype=np.bool_)
            self._buffer.to_bool(out)
            return out
        return np.asarray(self._buffer)

    @pixels.setter
    def pixels(self, pixels: np.ndarray) -> None:
        buffer = _buffer_from_array(pixels)
        buffer.xdpi, buffer.ydpi = self._buffer.xdpi, self._buffer.ydpi
        self._buffer = buffer

    def copy(self) -> "Page":
        return self._derive(self._buffer.copy())

    def to_pil(self):
        """The page as a PIL image: mode "1" (bilevel), "L" (grey) or "RGB", with its dpi."""
        from PIL import Image

        size = (self.width, self.height)
        if self.kind == "bilevel":
            # Raw mode "1;I": a set bit is black, as in the page.
            image = Image.frombytes("1", size, self.bits.tobytes(), "raw", "1;I", self._buffer.stride)
        else:
            image = Image.fromarray(np.ascontiguousarray(self.pixels), "L" if self.kind == "grey" else "RGB")
        if self.dpi:
            image.info["dpi"] = self.dpi
        return image

    @classmethod
    def from_pil(cls, image, *, dpi: Dpi = None) -> "Page":
        """A page from a PIL image: mode "1" becomes a bilevel page, "L" (and other one-channel
        modes) a grey page, anything else an RGB page. The resolution is the image's own unless
        ``dpi`` is given."""
        if dpi is None and image.info.get("dpi"):
            dpi = tuple(int(round(float(v))) for v in image.info["dpi"])
        if image.mode == "1":
            page = cls.blank(image.width, image.height, dpi=dpi)
            used = (image.width + 7) // 8
            if used and image.height:
                rows = np.frombuffer(image.tobytes("raw", "1;I"), np.uint8).reshape(image.height, used)
                bits = page.bits
                bits[:, :used] = rows
                if image.width % 8:
                    bits[:, used - 1] &= (0xFF00 >> (image.width % 8)) & 0xFF
            return page
        if image.mode not in ("L", "RGB"):
            image = image.convert("L" if image.mode in ("I", "I;16", "F", "LA", "La") else "RGB")
        return cls(np.asarray(image), dpi=dpi)

    def __repr__(self) -> str:
        where = f", page {self.page_number} of {self.source!r}" if self.source else ""
        return f"<nyvorn.Page {self.kind} {self.width} x {self.height}, dpi {self.dpi}{where}>"


def pages(path: PathLike) -> Iterator[Page]:
    """The pages of a BMP, TIFF or PNG file, read one at a time (a multi-page TIFF file page by
    page, so memory stays bounded)."""
    name = os.fspath(path)
    reader = _nyvorn.PageReader(name)
    number = 0
    try:
        while True:
            found = reader.next()
            if found is None:
                return
            number += 1
            buffer, polarity = found
            yield Page._wrap(buffer, polarity=polarity, page_number=number, source=name)
    finally:
        reader.close()


def read(path: PathLike, page: int = 1) -> Page:
    """Page ``page`` (from 1) of a BMP, TIFF or PNG file: bilevel, grey or colour as the file holds it."""
    if page < 1:
        raise ValueError("pages are numbered from 1")
    for found in pages(path):
        if found.page_number == page:
            return found
    raise IndexError(f"{os.fspath(path)} holds fewer than {page} pages")


def count_pages(path: PathLike) -> int:
    """How many pages the file holds (TIFF directories; 1 for BMP and PNG; 0 when unreadable)."""
    return _nyvorn.count_pages(os.fspath(path))


def write(page: Union[Page, Iterable[Page]], path: PathLike, *, format: Optional[str] = None,
          tiff_compression: str = "group4") -> None:
    """Writes a page, or several into one TIFF file, in the format the extension names (.bmp,
    .tif, .png) or ``format`` ("bmp", "tif", "png"). Bilevel TIFF pages are CCITT group 4 unless
    ``tiff_compression`` is "none", stored as the first page's ``polarity`` says; every page keeps
    its resolution."""
    many = [page] if isinstance(page, Page) else list(page)
    for p in many:
        if not isinstance(p, Page):
            raise TypeError(f"write takes nyvorn.Page objects, not {type(p).__name__}")
    if tiff_compression not in ("group4", "none"):
        raise ValueError(f"tiff_compression is {tiff_compression!r}; it takes group4 or none")
    _nyvorn.write_pages(os.fspath(path), [p._buffer for p in many], format or "",
                        tiff_compression == "none", bool(many) and many[0].polarity == "paper-is-one")
