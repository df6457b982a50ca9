"""Nyvorn: cleaning and marking scanned document pages, with numpy arrays in and out.

Read a page, clean it, write it::

    import nyvorn
    page = nyvorn.read("scan.tif")
    result = nyvorn.clean(page)            # specks, skew, ruled lines: nyvorn clean's stages
    print(result.skew.angle, [s.name for s in result.stages])
    nyvorn.write(result.page, "clean.tif")

Every operation takes a ``nyvorn.Page`` or a 2-D bool numpy array (True is ink) and returns a
small dataclass whose ``page`` is of the same type: a new page, or the one given when
``in_place=True``. Keyword arguments are in the user's terms (millimetres, degrees, mode names);
a keyword left as None takes ``nyvorn clean``'s default. A refused call raises
``nyvorn.NyvornError`` with the module, its status and the status's meaning; nothing is printed
and no report box is shown unless ``report_box=True``. The modules release the interpreter lock
while they work, so a thread pool cleans several pages at once.
"""

from __future__ import annotations

from typing import Any, Dict, Optional, Tuple, Union

import numpy as np

from . import _nyvorn
from ._pages import Page, count_pages, pages, read, write
from ._results import Changed, Cleaned, Deskewed, Skew, Stage, skew_of, stages_of, totals
from .errors import NyvornError

__all__ = [
    "Page", "read", "pages", "write", "count_pages", "from_pil", "to_pil",
    "deskew", "register", "remove_lines", "despeckle", "crop", "stamp", "binarize", "clean", "codeone",
    "NyvornError", "Changed", "Cleaned", "Deskewed", "Skew", "Stage", "status_text",
]

Image = Union[Page, np.ndarray]
Dpi = Union[None, int, Tuple[int, int]]


def status_text(module: str, status: int) -> str:
    """What a module's status means, in a few words ("NySkew32", 71 -> "skew not usable ...")."""
    return _nyvorn.status_text(module, status)


def from_pil(image, *, dpi: Dpi = None) -> Page:
    """A page from a PIL image (see ``Page.from_pil``)."""
    return Page.from_pil(image, dpi=dpi)


def to_pil(page: Page):
    """The page as a PIL image (see ``Page.to_pil``)."""
    return page.to_pil()


# Each stage's keywords and the pipeline's names for them. The stage functions take them bare
# (remove_lines(min_length_mm=...)), clean() with the stage's prefix (lines_min_length_mm=...), as
# `nyvorn clean` takes --lines-min-length.
def _directions(value: str) -> int:
    return {"both": 0, "horizontal": 1, "vertical": 2}[value]


# The window filters by name: NY_DSPK_5X5 ... NY_DSPK_3X3_FILL_FULL.
_WINDOW_MODES = {"5x5": "0", "5x5-fill": "1", "3x3": "2", "3x3-fill": "3", "5x5-fill-full": "4", "3x3-fill-full": "5"}


def _despeckle_mode(value: Any) -> str:
    return _WINDOW_MODES.get(str(value), str(value))


def _passes(value: str) -> int:
    return {"long-lines": 2, "fragments": 1, "both": 3}[value]


_STAGE_KEYWORDS: Dict[str, Dict[str, Tuple[str, Any]]] = {
    "despeckle": {
        "mode": ("despeckle_mode", _despeckle_mode), "speck_size_mm": ("speck_size_mm", float),
        "speck_size_px": ("speck_size_px", int), "speck_space_mm": ("speck_space_mm", float),
        "top": ("margin_top", int), "left": ("margin_left", int),
        "right": ("margin_right", int), "bottom": ("margin_bottom", int), "units": ("margin_units", str),
    },
    "deskew": {
        "method": ("method", str), "angle": ("angle", float), "max_angle": ("max_angle", float),
        "min_angle": ("min_angle", float), "min_confidence": ("min_confidence", float),
        "min_ink": ("min_ink", float), "shear": ("shear", str), "target": ("target", tuple),
        "target_units": ("target_units", str), "margin": ("search_margin", int),
        "search_width": ("search_width", int), "search_units": ("search_units", str),
    },
    "lines": {
        "min_length_mm": ("min_length_mm", float), "max_thickness_mm": ("max_thickness_mm", float),
        "min_horizontal_px": ("min_horizontal_px", int), "min_vertical_px": ("min_vertical_px", int),
        "max_thickness_px": ("max_thickness_px", int), "directions": ("directions", _directions),
        "keep_strokes": ("keep_strokes", bool), "passes": ("passes", _passes),
        "keep_touching": ("keep_touching", bool), "keep_pictures": ("keep_pictures", bool),
        "keep_beams": ("keep_beams", bool),
    },
    "stamp": {
        "text": ("stamp_text", str), "mode": ("stamp_mode", str), "x": ("stamp_x", int), "y": ("stamp_y", int),
        "units": ("stamp_units", str), "face": ("stamp_face", str), "points": ("stamp_points", float),
        "bold": ("stamp_bold", bool), "italic": ("stamp_italic", bool), "underline": ("stamp_underline", bool),
        "strikeout": ("stamp_strikeout", bool),
    },
    "codeone": {
        "data": ("codeone_data", bytes), "version": ("codeone_version", str),
        "module_size": ("codeone_module_size", int), "append": ("codeone_append", str),
        "header234": ("codeone_header234", bool), "byte_only": ("codeone_byte_only", bool),
        "x": ("codeone_x", int), "y": ("codeone_y", int), "units": ("codeone_units", str),
        "right": ("codeone_right", bool), "bottom": ("codeone_bottom", bool),
    },
}


def _settings(stage: str, given: Dict[str, Any], into: Dict[str, Any], prefix: str = "") -> None:
    table = _STAGE_KEYWORDS[stage]
    for name, value in given.items():
        if value is None:
            continue
        key, convert = table[name[len(prefix):]]
        try:
            if convert is bytes:
                value = value.encode("latin-1") if isinstance(value, str) else bytes(value)
            elif convert is tuple:
                value = tuple(value)
            else:
                value = convert(value)
        except (KeyError, TypeError, ValueError, UnicodeEncodeError) as failure:
            raise ValueError(f"{name}: {value!r} is not a value it takes ({failure})") from None
        into[key] = value


def _page_of(image: Image, dpi: Dpi, what: str) -> Tuple[Page, bool]:
    """The page an operation works on, and whether the caller gave an array."""
    if isinstance(image, Page):
        if dpi is not None:
            raise TypeError(f"{what}: dpi is for arrays; a page has its own (set page.dpi)")
        return image, False
    if isinstance(image, np.ndarray):
        if image.dtype != np.bool_ or image.ndim != 2:
            raise TypeError(f"{what} takes a nyvorn.Page or a 2-D bool array (True is ink), not a "
                            f"{image.ndim}-D {image.dtype} array: make it one with nyvorn.binarize")
        page = Page(image)
        page.dpi = dpi
        return page, True
    raise TypeError(f"{what} takes a nyvorn.Page or a 2-D bool numpy array, not {type(image).__name__}")


def _run(image: Image, settings: Dict[str, Any], in_place: bool, dpi: Dpi, what: str, count_changes: bool = False):
    """Runs the pipeline with `settings` on the image; the result has the image's type."""
    page, from_array = _page_of(image, dpi, what)
    if from_array and in_place and not image.flags.writeable:
        raise ValueError(f"{what}: the array is not writable; pass in_place=False or a writable copy")
    buffer, report = _nyvorn.run_stages(page._buffer, settings, in_place and not from_array, count_changes)
    if not from_array:
        return (page if in_place else page._derive(buffer)), report
    if in_place:
        buffer.to_bool(image)
        return image, report
    out = np.empty(image.shape, dtype=np.bool_)
    buffer.to_bool(out)
    return out, report


def _changed(result, report) -> Changed:
    removed, added, ms = totals(report)
    if "changed" in report:
        removed, added = report["changed"]
    return Changed(result, removed, added, ms)


def despeckle(image: Image, *, mode: Optional[str] = None, speck_size_mm: Optional[float] = None,
              speck_size_px: Optional[int] = None, speck_space_mm: Optional[float] = None, in_place: bool = False,
              dpi: Dpi = None, report_box: bool = False) -> Changed:
    """Removes specks (NyDspk32), as ``nyvorn despeckle`` and the clean stage do.

    ``mode``: "components" (default: marks no larger than the speck size with no other ink near
    them go; strokes, periods and dots beside letters stay), "components-all" (every mark up to
    the size), "components-fill" (as components, and holes up to the size filled), the weighted
    majority windows "5x5", "5x5-fill" (pinholes filled too), "3x3", "3x3-fill", "5x5-fill-full"
    and "3x3-fill-full" (rows below ink evaluated in full), also by their record values 0 to 5, or
    "off". ``speck_size_mm`` (default 0.25, at least 1 pixel)
    is converted with the page's resolution; ``speck_size_px`` (default 3) serves pages without
    one. A speck goes only when no other ink lies within ``speck_space_mm`` of it (default 1.5:
    farther than a period or an i's dot from its word)."""
    settings: Dict[str, Any] = {"despeckle": True, "report_box": report_box}
    _settings("despeckle", {"mode": mode, "speck_size_mm": speck_size_mm, "speck_size_px": speck_size_px,
                            "speck_space_mm": speck_space_mm}, settings)
    return _changed(*_run(image, settings, in_place, dpi, "despeckle"))


def crop(image: Image, *, top: int = 0, left: int = 0, right: int = 0, bottom: int = 0, units: str = "px",
         in_place: bool = False, dpi: Dpi = None, report_box: bool = False) -> Changed:
    """Clears the four border margins with paper (NyDspk32); the page keeps its size. ``units``:
    "px", "in100" (hundredths of an inch) or "mm" (these need the page's resolution)."""
    settings: Dict[str, Any] = {"despeckle": True, "despeckle_mode": "off", "report_box": report_box}
    _settings("despeckle", {"top": top, "left": left, "right": right, "bottom": bottom, "units": units}, settings)
    return _changed(*_run(image, settings, in_place, dpi, "crop"))


def deskew(image: Image, *, method: Optional[str] = None, angle: Optional[float] = None, detect_only: bool = False,
           max_angle: Optional[float] = None, min_angle: Optional[float] = None,
           min_confidence: Optional[float] = None, min_ink: Optional[float] = None, shear: Optional[str] = None,
           in_place: bool = False, dpi: Dpi = None, report_box: bool = False) -> Deskewed:
    """Measures how far the page is turned and straightens it (NySkew32), as ``nyvorn deskew``.

    ``method``: "projection" (default; to a few hundredths of a degree, with a confidence),
    "lines" or "margin". The page is left as it is when the measure is doubtful
    (``min_confidence``, default 0.3), too large (``max_angle``, default 5 degrees), too small to
    matter (``min_angle``, default 0.05) or the page nearly blank (``min_ink``, default 0.001 of its
    pixels); the result's ``note`` says which. ``angle`` straightens by a given angle instead of
    measuring; ``detect_only`` only measures. Angles are positive for pages turned clockwise.
    ``shear``: "both" (default), "horizontal" or "vertical"."""
    settings: Dict[str, Any] = {"deskew": True, "detect_only": detect_only, "report_box": report_box}
    _settings("deskew", {"method": method, "angle": angle, "max_angle": max_angle, "min_angle": min_angle,
                         "min_confidence": min_confidence, "min_ink": min_ink, "shear": shear}, settings)
    result, report = _run(image, settings, in_place, dpi, "deskew")
    skew = skew_of(report)
    return Deskewed(result, skew.angle, skew.confidence, skew.straightened, skew.note, totals(report)[2])


def register(image: Image, target: Tuple[int, int], *, units: str = "px", margin: Optional[int] = None,
             margin_units: Optional[str] = None, in_place: bool = False, dpi: Dpi = None,
             report_box: bool = False) -> Changed:
    """Moves the top-left corner of the page's content to ``target`` (x, y) without turning it
    (NySkew32's registration). ``units`` of the target: "px", "in100" or "mm"; ``margin`` is a
    border distance the search for the content skips, in ``margin_units`` (default "in100")."""
    settings: Dict[str, Any] = {"deskew": True, "report_box": report_box}
    _settings("deskew", {"angle": 0.0, "target": target, "target_units": units, "margin": margin,
                         "search_units": margin_units}, settings)
    return _changed(*_run(image, settings, in_place, dpi, "register", count_changes=True))


def remove_lines(image: Image, *, min_length_mm: Optional[float] = None, max_thickness_mm: Optional[float] = None,
                 directions: Optional[str] = None, keep_strokes: Optional[bool] = None,
                 passes: Optional[str] = None, min_horizontal_px: Optional[int] = None,
                 min_vertical_px: Optional[int] = None, max_thickness_px: Optional[int] = None,
                 keep_touching: Optional[bool] = None, keep_pictures: Optional[bool] = None,
                 keep_beams: Optional[bool] = None, in_place: bool = False, dpi: Dpi = None,
                 report_box: bool = False) -> Changed:
    """Removes ruled lines (NyLine32), keeping the strokes that cross them, as ``nyvorn lines``.

    A rule is longer than ``min_length_mm`` (default 25.4, an inch) and no thicker than
    ``max_thickness_mm`` (default 1); wherever a line is thicker it stays (bold type, beams,
    reversed boxes). Pages without a resolution use ``min_horizontal_px`` and ``min_vertical_px``
    (default 80) and ``max_thickness_px`` (default 0: any). ``directions``: "both" (default),
    "horizontal" or "vertical"; ``passes``: "long-lines" (default), "fragments" or "both";
    ``keep_strokes`` (default True) keeps the strokes crossing a removed line. Also kept by
    default: what stands on a rule and reaches beyond its edge (``keep_touching``: digit feet,
    letters on an underline, note heads), the rows of dark halftone photos (``keep_pictures``) and
    the beams of printed music (``keep_beams``)."""
    settings: Dict[str, Any] = {"lines": True, "report_box": report_box}
    _settings("lines", {"min_length_mm": min_length_mm, "max_thickness_mm": max_thickness_mm,
                        "directions": directions, "keep_strokes": keep_strokes, "passes": passes,
                        "min_horizontal_px": min_horizontal_px, "min_vertical_px": min_vertical_px,
                        "max_thickness_px": max_thickness_px, "keep_touching": keep_touching,
                        "keep_pictures": keep_pictures, "keep_beams": keep_beams}, settings)
    return _changed(*_run(image, settings, in_place, dpi, "remove_lines"))


def stamp(image: Image, text: str = "", *, counter: Optional[int] = None, mode: Optional[str] = None,
          position: Tuple[int, int] = (0, 0), units: str = "px", face: Optional[str] = None,
          points: Optional[float] = None, bold: bool = False, italic: bool = False, underline: bool = False,
          strikeout: bool = False, in_place: bool = False, dpi: Dpi = None, report_box: bool = False) -> Changed:
    """Stamps a line of text, an eight-digit counter or both (NyStmp32) with its top-left corner at
    ``position`` in ``units`` ("px", "in100", "mm"). ``mode``: "text", "counter" or "both" (text,
    two spaces, counter; by default whatever was given); ``face`` (default Arial) at ``points``
    (default 12)."""
    if not text and counter is None:
        raise ValueError("stamp: give a text, a counter or both")
    settings: Dict[str, Any] = {"counter": counter, "report_box": report_box}
    _settings("stamp", {"text": text, "mode": mode, "x": position[0], "y": position[1], "units": units,
                        "face": face, "points": points, "bold": bold, "italic": italic, "underline": underline,
                        "strikeout": strikeout}, settings)
    return _changed(*_run(image, settings, in_place, dpi, "stamp"))


def _method(method: Union[str, int], threshold: Optional[int]) -> str:
    if threshold is not None or isinstance(method, int):
        return f"threshold:{threshold if threshold is not None else method}"
    return method


def binarize(image: Image, method: Union[str, int] = "auto", *, threshold: Optional[int] = None,
             window_mm: float = 4.0) -> Image:
    """A bilevel page (or bool array) from a grey or colour one, as ``nyvorn`` makes one.

    ``method``: "auto" (default) or "adaptive", a local threshold from the mean and spread of the
    grey levels in a window of ``window_mm`` millimetres (default 4, at the page's resolution, or
    300 dpi when it has none), which copes with uneven light, shadows and faint print; "otsu", one
    threshold for the page from its histogram; "threshold:N" or ``threshold=N`` (or N itself):
    grey levels below N (0 to 256) become ink. A bilevel page or a bool array comes back as it is."""
    chosen = _method(method, threshold)
    if isinstance(image, Page):
        return image if image.kind == "bilevel" else image._derive(image._buffer.binarize(chosen, window_mm)[0])
    if isinstance(image, np.ndarray):
        if image.dtype == np.bool_:
            return image
        out = Page(image)._buffer.binarize(chosen, window_mm)[0]
        pixels = np.empty(image.shape[:2], dtype=np.bool_)
        out.to_bool(pixels)
        return pixels
    raise TypeError(f"binarize takes a nyvorn.Page or a numpy array, not {type(image).__name__}")


def clean(image: Image, *, despeckle: bool = True, deskew: bool = True, lines: bool = True,
          detect_only: bool = False, binarize_method: str = "auto", threshold: Optional[int] = None,
          counter: Optional[int] = None, in_place: bool = False, dpi: Dpi = None, report_box: bool = False,
          **options: Any) -> Cleaned:
    """``nyvorn clean`` on one page: border margins and specks, skew measured (on the page as
    read) and straightened, ruled lines, then a stamp and a Code One symbol when asked; the same
    stages, order and defaults as the tool.

    Each stage takes the keywords of its own function with the stage's prefix:
    ``despeckle_mode``, ``despeckle_top``, ``deskew_max_angle``, ``lines_min_length_mm``,
    ``stamp_text``, ``codeone_data``, ... ``despeckle``, ``deskew`` and ``lines`` switch stages off;
    ``counter`` is the number the stamp prints; a grey or colour page is made bilevel first, as by
    :func:`binarize` with ``binarize_method`` (default "auto") or ``threshold``; ``detect_only``
    only measures the skew."""
    settings: Dict[str, Any] = {"despeckle": despeckle, "deskew": deskew, "lines": lines,
                                "detect_only": detect_only, "counter": counter, "report_box": report_box}
    for stage in _STAGE_KEYWORDS:
        prefix = stage + "_"
        given = {k: v for k, v in options.items() if k.startswith(prefix)}
        unknown = [k for k in given if k[len(prefix):] not in _STAGE_KEYWORDS[stage]]
        if unknown:
            raise TypeError(f"clean: no stage takes {unknown[0]}")
        _settings(stage, given, settings, prefix)
    stray = [k for k in options if not any(k.startswith(s + "_") for s in _STAGE_KEYWORDS)]
    if stray:
        raise TypeError(f"clean: no stage takes {stray[0]}")
    image = binarize(image, binarize_method, threshold=threshold)
    result, report = _run(image, settings, in_place, dpi, "clean")
    return Cleaned(result, skew_of(report), stages_of(report))


from . import codeone  # noqa: E402  (uses the helpers above)
