"""The kit's C interface through ctypes, as a host without the package would call it: the oracle
the package's results are compared with, byte for byte. 64-bit layouts (include/nyvorn/*.h)."""

import ctypes
import os
from ctypes import c_float, c_int32, c_uint8, c_uint16, c_uint32, c_void_p

import numpy as np

BIN = os.environ.get("NYVORN_BIN", os.path.join(os.path.dirname(__file__), "..", "..", "build", "linux", "bin"))
QUIET = 0x40000000


class ImageDescriptor(ctypes.Structure):
    _fields_ = [("Type", c_uint32), ("Width", c_int32), ("Height", c_int32), ("BytesPerRow", c_int32),
                ("Planes", c_uint16), ("BitsPerPixel", c_uint16), ("Pixels", c_void_p), ("Rows", c_uint32),
                ("XResolution", c_uint32), ("YResolution", c_uint32), ("Size", c_uint32),
                ("MemoryHandle", c_void_p), ("LsbFirst", c_uint8), ("PaperIsOne", c_uint8),
                ("Reserved", c_uint8 * 2)]


class SkewParams(ctypes.Structure):
    _fields_ = [("Length", c_uint32), ("SkewDx", c_int32), ("SkewDy", c_int32), ("TargetX", c_int32),
                ("TargetY", c_int32), ("Margin", c_uint32), ("SearchWidth", c_uint32), ("Operations", c_uint8),
                ("Method", c_uint8), ("SearchUnits", c_uint8), ("Reserved", c_uint8), ("ShearMode", c_uint8),
                ("Units", c_uint8), ("Confidence", c_uint16)]


class LineParams(ctypes.Structure):
    _fields_ = [("Length", c_uint32), ("MinHorizontalLength", c_uint32), ("MinVerticalLength", c_uint32),
                ("LongLineDirections", c_uint8), ("KeepStrokes", c_uint8), ("MaxThickness", c_uint8),
                ("Options", c_uint8), ("LongLineRatio", c_float), ("FragmentRatio", c_float),
                ("Passes", c_uint32), ("MinRunLength", c_uint32)]


class DespeckleParams(ctypes.Structure):
    _fields_ = [("Length", c_uint32), ("Top", c_uint32), ("Left", c_uint32), ("Right", c_uint32),
                ("Bottom", c_uint32), ("Reserved", c_uint8), ("Despeckle", c_uint8), ("SpeckMode", c_uint8),
                ("Crop", c_uint8), ("Units", c_uint8), ("Components", c_uint8), ("SpeckSize", c_uint16)]


class CodeOneWriteParams(ctypes.Structure):
    _fields_ = [("Length", c_uint32), ("Units", c_uint32), ("AreaLeft", c_int32), ("AreaTop", c_int32),
                ("AreaWidth", c_int32), ("AreaHeight", c_int32), ("Flags", c_uint32), ("Data", c_void_p),
                ("DataHandle", c_void_p), ("ModuleSize", c_uint32), ("Reserved", c_uint32),
                ("DataLength", c_uint32), ("Version", c_uint32), ("Append", c_uint32), ("BarColor", c_uint32),
                ("SpaceColor", c_uint32)]


class StampParams(ctypes.Structure):
    _fields_ = [("Length", c_uint32), ("Flags", c_uint32), ("TextLeft", c_int32), ("TextTop", c_int32),
                ("TextWidth", c_int32), ("TextHeight", c_int32), ("AreaLeft", c_int32), ("AreaTop", c_int32),
                ("AreaWidth", c_int32), ("AreaHeight", c_int32), ("Units", c_uint32), ("TextMode", c_uint32),
                ("Style", c_uint32), ("FontSize", c_int32), ("Counter", c_int32), ("Text", ctypes.c_char * 64),
                ("FaceName", ctypes.c_char * 32), ("TextColor", c_uint32), ("BackColor", c_uint32)]


assert ctypes.sizeof(ImageDescriptor) == 64 and ctypes.sizeof(SkewParams) == 36
assert ctypes.sizeof(LineParams) == 32 and ctypes.sizeof(DespeckleParams) == 28
assert ctypes.sizeof(CodeOneWriteParams) == 80 and ctypes.sizeof(StampParams) == 164


def library(name):
    lib = ctypes.CDLL(os.path.join(BIN, f"lib{name}.so"))
    return lib


skew, line, dspk, codeone, stamp = (library(n) for n in ("NySkew32", "NyLine32", "NyDspk32", "Ny5w32", "NyStmp32"))
for function in (skew.NySkew32, line.NyLine32, dspk.NyDspk32, stamp.NyStamp32):
    function.restype = c_uint16
codeone.NyCodeOneWrite.restype = c_uint32


def descriptor(bits: np.ndarray, width: int, dpi: int) -> ImageDescriptor:
    """A quiet descriptor of packed bits (a set bit is ink) that the caller keeps alive."""
    assert bits.flags.c_contiguous and bits.dtype == np.uint8
    return ImageDescriptor(Width=width, Height=bits.shape[0], BytesPerRow=bits.shape[1], Planes=1, BitsPerPixel=1,
                           Pixels=bits.ctypes.data, Rows=bits.shape[0], XResolution=dpi | QUIET, YResolution=dpi,
                           Size=64)


def init(lib, function, record_type):
    record = record_type()
    getattr(lib, function)(ctypes.byref(record), ctypes.sizeof(record))
    return record


def call(function, bits, width, dpi, record):
    d = descriptor(bits, width, dpi)
    return function(ctypes.byref(d), ctypes.byref(record))
