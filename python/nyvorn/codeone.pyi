"""Type stubs of nyvorn.codeone: Code One symbols written into pages and read from them."""

from dataclasses import dataclass
from typing import List, Literal, Optional, Tuple, TypeVar, Union, overload

import numpy as np
import numpy.typing as npt

from . import Changed, Dpi, Page, Units

Data = Union[bytes, bytearray, str]
Image = TypeVar("Image", Page, npt.NDArray[np.bool_])

@dataclass
class Symbol:
    data: bytes
    centre: Tuple[int, int]
    version: str
    corrected: int
    rotation: int
    module_size: float
    light_on_dark: bool
    append: Optional[Tuple[int, int]]

class Reading(List[Symbol]):
    rejected: int
    timed_out: bool

@overload
def write(data: Data, onto: None = ..., *, position: Tuple[int, int] = ..., units: Units = ..., right: bool = ...,
          bottom: bool = ..., version: str = ..., module_size: Optional[int] = ..., append: Optional[str] = ...,
          header234: bool = ..., byte_only: bool = ..., in_place: bool = ..., dpi: Dpi = ...,
          report_box: bool = ...) -> Changed[Page]: ...
@overload
def write(data: Data, onto: Image, *, position: Tuple[int, int] = ..., units: Units = ..., right: bool = ...,
          bottom: bool = ..., version: str = ..., module_size: Optional[int] = ..., append: Optional[str] = ...,
          header234: bool = ..., byte_only: bool = ..., in_place: bool = ..., dpi: Dpi = ...,
          report_box: bool = ...) -> Changed[Image]: ...
def read(image: Union[Page, np.ndarray], *, dark_only: bool = ..., max_symbols: int = ..., min_module: int = ...,
         max_module: int = ..., time_limit_ms: int = ...) -> Reading: ...
