"""Code One symbols: painted into pages (Ny5w32) and read from them (Ny7r32)."""

from __future__ import annotations

from dataclasses import dataclass
from typing import List, Optional, Tuple, Union

import numpy as np

from . import _nyvorn
from ._pages import Page
from ._results import Changed

Data = Union[bytes, bytearray, str]

__all__ = ["Symbol", "Reading", "write", "read"]


@dataclass
class Symbol:
    """One symbol read from a page.

    ``data`` are its bytes; ``centre`` is (x, y) in pixels from the top-left corner; ``version`` is
    "A" to "H"; ``corrected`` counts the codewords error correction repaired; ``rotation`` is in
    degrees clockwise; ``module_size`` in pixels; ``append`` is (position, count) for a symbol of a
    structured-append set, else None."""

    data: bytes
    centre: Tuple[int, int]
    version: str
    corrected: int
    rotation: int
    module_size: float
    light_on_dark: bool
    append: Optional[Tuple[int, int]]


class Reading(List[Symbol]):
    """The symbols of a page in reading order, with ``rejected`` (symbols found but too damaged
    to read) and ``timed_out`` (the time limit ended the search)."""

    rejected: int = 0
    timed_out: bool = False


def _bytes(data: Data) -> bytes:
    return data.encode("utf-8") if isinstance(data, str) else bytes(data)


def write(data: Data, onto: Union[Page, np.ndarray, None] = None, *, position: Tuple[int, int] = (0, 0),
          units: str = "px", right: bool = False, bottom: bool = False, version: str = "auto",
          module_size: Optional[int] = None, append: Optional[str] = None, header234: bool = False,
          byte_only: bool = False, in_place: bool = False, dpi=None, report_box: bool = False) -> Changed:
    """Paints ``data`` (bytes, or text as UTF-8) as a Code One symbol onto a page or bool array, or,
    without ``onto``, into a new bilevel page just large enough (quiet zone included).

    ``position`` (x, y) in ``units`` ("px", "in100", "mm") is the top-left corner of the area, or
    with ``right``/``bottom`` the symbol goes against the page's right/bottom edge. ``version``:
    "auto" (the smallest that holds the data) or "A" to "H"; ``module_size`` in thousandths of an
    inch (at least 5 pixels); ``append``: "COUNT/POSITION" for structured append."""
    from . import _changed, _run, _settings

    raw = _bytes(data)
    if not raw:
        raise ValueError("codeone.write: a symbol needs at least one byte of data")
    if onto is None:
        x, y = (dpi, dpi) if isinstance(dpi, int) else (dpi or (0, 0))
        width, height = _nyvorn.symbol_size(raw, version, module_size or 0, append or "", header234, byte_only,
                                            x, y)
        onto = Page.blank(width, height, dpi=dpi)
        dpi, position, units, right, bottom, in_place = None, (0, 0), "px", False, False, True
    settings = {"report_box": report_box}
    _settings("codeone", {"data": raw, "version": version, "module_size": module_size, "append": append,
                          "header234": header234, "byte_only": byte_only, "x": position[0], "y": position[1],
                          "units": units, "right": right, "bottom": bottom}, settings)
    return _changed(*_run(onto, settings, in_place, dpi, "codeone.write"))


def read(image: Union[Page, np.ndarray], *, dark_only: bool = False, max_symbols: int = 0, min_module: int = 0,
         max_module: int = 0, time_limit_ms: int = 0) -> Reading:
    """Every Code One symbol on a page (bilevel, grey or colour) or array (bool, grey uint8 or RGB
    uint8), in reading order. Light-on-dark symbols are read too unless ``dark_only``; the search
    stops after ``max_symbols`` or ``time_limit_ms`` (0: no limit); module sides are searched from
    ``min_module`` (at least 3) to ``max_module`` (0: no limit) pixels."""
    if isinstance(image, np.ndarray):
        image = Page(image)
    if not isinstance(image, Page):
        raise TypeError(f"codeone.read takes a nyvorn.Page or a numpy array, not {type(image).__name__}")
    for name, value in (("max_symbols", max_symbols), ("min_module", min_module), ("max_module", max_module),
                        ("time_limit_ms", time_limit_ms)):
        if not 0 <= value < 1 << 32:
            raise ValueError(f"codeone.read: {name} must be 0 or more")
    found, rejected, timed_out = _nyvorn.read_symbols(image._buffer, dark_only, max_symbols, min_module,
                                                      max_module, time_limit_ms)
    reading = Reading(Symbol(**s) for s in found)
    reading.rejected, reading.timed_out = rejected, timed_out
    return reading
