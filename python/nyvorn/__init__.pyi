"""Type stubs of the nyvorn package: pages as numpy arrays and the kit's modules as functions."""

import os
from dataclasses import dataclass
from typing import Any, Generic, Iterable, Iterator, List, Literal, Optional, Tuple, TypeVar, Union, overload

import numpy as np
import numpy.typing as npt

from . import codeone as codeone
from .errors import NyvornError as NyvornError

Dpi = Union[None, int, Tuple[int, int]]
PathLike = Union[str, os.PathLike[str]]
Kind = Literal["bilevel", "grey", "colour"]
Polarity = Literal["ink-is-one", "paper-is-one"]
Units = Literal["px", "in100", "mm"]
BoolArray = npt.NDArray[np.bool_]

class Page:
    page_number: int
    source: Optional[str]
    def __init__(self, pixels: np.ndarray, *, dpi: Dpi = ..., polarity: Polarity = ..., page_number: int = ...,
                 source: Optional[str] = ...) -> None: ...
    @classmethod
    def blank(cls, width: int, height: int, *, kind: Kind = ..., dpi: Dpi = ...) -> Page: ...
    @classmethod
    def from_pil(cls, image: Any, *, dpi: Dpi = ...) -> Page: ...
    @property
    def kind(self) -> Kind: ...
    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    @property
    def shape(self) -> Tuple[int, ...]: ...
    @property
    def dpi(self) -> Optional[Tuple[int, int]]: ...
    @dpi.setter
    def dpi(self, dpi: Dpi) -> None: ...
    @property
    def polarity(self) -> Polarity: ...
    @polarity.setter
    def polarity(self, polarity: Polarity) -> None: ...
    @property
    def bits(self) -> npt.NDArray[np.uint8]: ...
    @property
    def pixels(self) -> np.ndarray: ...
    @pixels.setter
    def pixels(self, pixels: np.ndarray) -> None: ...
    def copy(self) -> Page: ...
    def to_pil(self) -> Any: ...

Image = TypeVar("Image", Page, BoolArray)

@dataclass
class Stage:
    name: str
    ms: float
    removed: int
    added: int

@dataclass
class Skew:
    angle: Optional[float]
    confidence: Optional[float]
    straightened: bool
    note: str
    pair: Tuple[int, int] = ...

@dataclass
class Changed(Generic[Image]):
    page: Image
    removed: int
    added: int
    ms: float

@dataclass
class Deskewed(Generic[Image]):
    page: Image
    angle: Optional[float]
    confidence: Optional[float]
    straightened: bool
    note: str
    ms: float

@dataclass
class Cleaned(Generic[Image]):
    page: Image
    skew: Skew
    stages: List[Stage] = ...
    def stage(self, name: str) -> Optional[Stage]: ...

def read(path: PathLike, page: int = ...) -> Page: ...
def pages(path: PathLike) -> Iterator[Page]: ...
def count_pages(path: PathLike) -> int: ...
def write(page: Union[Page, Iterable[Page]], path: PathLike, *, format: Optional[Literal["bmp", "tif", "tiff", "png"]] = ...,
          tiff_compression: Literal["group4", "none"] = ...) -> None: ...
def from_pil(image: Any, *, dpi: Dpi = ...) -> Page: ...
def to_pil(page: Page) -> Any: ...
def status_text(module: str, status: int) -> str: ...

def despeckle(image: Image, *, mode: Union[None, int, Literal["components", "components-all", "components-fill",
                                                              "5x5", "5x5-fill", "3x3", "3x3-fill", "5x5-fill-full",
                                                              "3x3-fill-full", "off"]] = ...,
              speck_size_mm: Optional[float] = ..., speck_size_px: Optional[int] = ...,
              speck_space_mm: Optional[float] = ..., in_place: bool = ..., dpi: Dpi = ...,
              report_box: bool = ...) -> Changed[Image]: ...
def crop(image: Image, *, top: int = ..., left: int = ..., right: int = ..., bottom: int = ..., units: Units = ...,
         in_place: bool = ..., dpi: Dpi = ..., report_box: bool = ...) -> Changed[Image]: ...
def deskew(image: Image, *, method: Optional[Literal["projection", "lines", "margin"]] = ...,
           angle: Optional[float] = ..., detect_only: bool = ..., max_angle: Optional[float] = ...,
           min_angle: Optional[float] = ..., min_confidence: Optional[float] = ..., min_ink: Optional[float] = ...,
           shear: Optional[Literal["both", "horizontal", "vertical"]] = ..., in_place: bool = ..., dpi: Dpi = ...,
           report_box: bool = ...) -> Deskewed[Image]: ...
def register(image: Image, target: Tuple[int, int], *, units: Units = ..., margin: Optional[int] = ...,
             margin_units: Optional[Units] = ..., in_place: bool = ..., dpi: Dpi = ...,
             report_box: bool = ...) -> Changed[Image]: ...
def remove_lines(image: Image, *, min_length_mm: Optional[float] = ..., max_thickness_mm: Optional[float] = ...,
                 directions: Optional[Literal["both", "horizontal", "vertical"]] = ...,
                 keep_strokes: Optional[bool] = ..., passes: Optional[Literal["long-lines", "fragments", "both"]] = ...,
                 min_horizontal_px: Optional[int] = ..., min_vertical_px: Optional[int] = ...,
                 max_thickness_px: Optional[int] = ..., keep_touching: Optional[bool] = ...,
                 keep_pictures: Optional[bool] = ..., keep_beams: Optional[bool] = ..., in_place: bool = ...,
                 dpi: Dpi = ..., report_box: bool = ...) -> Changed[Image]: ...
def stamp(image: Image, text: str = ..., *, counter: Optional[int] = ...,
          mode: Optional[Literal["text", "counter", "both"]] = ..., position: Tuple[int, int] = ..., units: Units = ...,
          face: Optional[str] = ..., points: Optional[float] = ..., bold: bool = ..., italic: bool = ...,
          underline: bool = ..., strikeout: bool = ..., in_place: bool = ..., dpi: Dpi = ...,
          report_box: bool = ...) -> Changed[Image]: ...
@overload
def binarize(image: Page, method: Union[str, int] = ..., *, threshold: Optional[int] = ...,
             window_mm: float = ...) -> Page: ...
@overload
def binarize(image: np.ndarray, method: Union[str, int] = ..., *, threshold: Optional[int] = ...,
             window_mm: float = ...) -> BoolArray: ...
def clean(image: Image, *, despeckle: bool = ..., deskew: bool = ..., lines: bool = ..., detect_only: bool = ...,
          binarize_method: str = ..., threshold: Optional[int] = ..., counter: Optional[int] = ...,
          in_place: bool = ..., dpi: Dpi = ..., report_box: bool = ..., **options: Any) -> Cleaned[Image]: ...
