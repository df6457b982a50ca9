"""Every operation against the C interface's own result on the same page, byte for byte, and
clean against the nyvorn tool's output file."""

import ctypes
import os
import subprocess

import numpy as np
import pytest

import c_interface as c
import nyvorn
from conftest import SAMPLE, SCANS, drawn_page


def c_result(page, module_call):
    """The page's bits after `module_call(bits)` through the C interface (which must succeed)."""
    bits = page.bits.copy()
    assert module_call(bits) == 0
    return bits


def c_deskew(page, dpi=300):
    def run(bits):
        record = c.init(c.skew, "NySkewInit32", c.SkewParams)
        record.Method, record.Operations = 2, 1  # projection, measure
        status = c.call(c.skew.NySkew32, bits, page.width, dpi, record)
        record.Operations = 2  # straighten by what was measured
        return status or c.call(c.skew.NySkew32, bits, page.width, dpi, record)
    return c_result(page, run)


def c_operation(lib, init, record_type, function, **fields):
    """An oracle: the module's record from its initialiser with `fields` set, one call at 300 dpi."""
    def oracle(page):
        def run(bits):
            record = c.init(lib, init, record_type)
            for name, value in fields.items():
                setattr(record, name, value)
            return c.call(function, bits, page.width, 300, record)
        return c_result(page, run)
    return oracle


# nyvorn's rule: longer than an inch, at most a millimetre thick, the long-line pass alone; what
# touches a rule, pictures and beams kept.
c_lines = c_operation(c.line, "NyLineInit32", c.LineParams, c.line.NyLine32, Passes=2, MinHorizontalLength=300,
                      MinVerticalLength=300, MaxThickness=round(300 / 25.4), Options=1 | 2 | 4)
# The component filter, lone marks only (no other ink within 6 sizes, 1.5 mm), 0.25 mm (3 pixels
# at 300 dpi).
c_despeckle = c_operation(c.dspk, "NyDspkInit32", c.DespeckleParams, c.dspk.NyDspk32, Despeckle=1,
                          Components=1 | 4 | 6 << 3, SpeckSize=3, Units=0)
c_crop = c_operation(c.dspk, "NyDspkInit32", c.DespeckleParams, c.dspk.NyDspk32, Crop=1, Units=2, Top=10, Left=20,
                     Right=5, Bottom=0)
# Straighten by the level pair and register: the content's corner moves, nothing turns.
c_register = c_operation(c.skew, "NySkewInit32", c.SkewParams, c.skew.NySkew32, Method=2, Operations=2 | 4,
                         SkewDx=0, SkewDy=0, TargetX=100, TargetY=150)
c_stamp = c_operation(c.stamp, "NyStampInit32", c.StampParams, c.stamp.NyStamp32, Flags=1 | 2, Text=b"Batch 7",
                      TextLeft=200, TextTop=300, FontSize=round(12 * 1000 / 72))


def c_codeone(page, data=b"Page 00000042", dpi=300):
    def run(bits):
        record = c.init(c.codeone, "NyCodeOneWriteInit", c.CodeOneWriteParams)
        buffer = ctypes.create_string_buffer(data, len(data))
        record.Data, record.DataLength, record.AreaLeft, record.AreaTop = ctypes.addressof(buffer), len(data), 40, 60
        d = c.descriptor(bits, page.width, dpi)
        return c.codeone.NyCodeOneWrite(ctypes.byref(d), ctypes.byref(record))
    return c_result(page, run)


OPERATIONS = [
    ("deskew", lambda p, **k: nyvorn.deskew(p, **k), c_deskew),
    ("remove_lines", lambda p, **k: nyvorn.remove_lines(p, **k), c_lines),
    ("despeckle", lambda p, **k: nyvorn.despeckle(p, **k), c_despeckle),
    ("crop", lambda p, **k: nyvorn.crop(p, top=10, left=20, right=5, units="mm", **k), c_crop),
    ("register", lambda p, **k: nyvorn.register(p, (100, 150), **k), c_register),
    ("stamp", lambda p, **k: nyvorn.stamp(p, "Batch 7", position=(200, 300), **k), c_stamp),
    ("codeone.write", lambda p, **k: nyvorn.codeone.write(b"Page 00000042", p, position=(40, 60), **k), c_codeone),
]


@pytest.mark.parametrize("name, run, oracle", OPERATIONS, ids=[o[0] for o in OPERATIONS])
def test_each_operation_matches_the_c_interface_byte_for_byte(form, name, run, oracle):
    expected = oracle(form)
    before = form.bits.copy()
    result = run(form)
    np.testing.assert_array_equal(form.bits, before)  # a new page unless asked
    assert result.page is not form
    np.testing.assert_array_equal(result.page.bits, expected)
    assert not np.array_equal(expected, before)  # the operation did something to compare
    if name != "deskew":
        ink = lambda bits: int(np.unpackbits(bits, axis=1)[:, :form.width].sum())
        assert result.removed - result.added == ink(before) - ink(expected)
    # In place, and on a bool array: the same pixels.
    page = form.copy()
    assert run(page, in_place=True).page is page
    np.testing.assert_array_equal(page.bits, expected)
    array = form.pixels
    out = run(array, dpi=300).page
    assert isinstance(out, np.ndarray) and out.dtype == bool
    np.testing.assert_array_equal(nyvorn.Page(out).bits, expected)
    assert run(array, dpi=300, in_place=True).page is array
    np.testing.assert_array_equal(nyvorn.Page(array).bits, expected)


def test_deskew_reports_the_measure_and_its_decisions(form):
    done = nyvorn.deskew(form)
    assert done.straightened and done.angle == pytest.approx(1.5, abs=0.05) and done.confidence > 0.5
    measured = nyvorn.deskew(form, detect_only=True)
    assert measured.angle == done.angle and not measured.straightened
    np.testing.assert_array_equal(measured.page.bits, form.bits)
    refused = nyvorn.deskew(form, max_angle=1.0)
    assert not refused.straightened and "max-angle" in refused.note
    blank = nyvorn.deskew(nyvorn.Page.blank(300, 200, dpi=300))
    assert blank.angle is None and "blank" in blank.note


CLEAN_CASES = [
    (SAMPLE, ["--counter-start", "7", "--stamp-text", "Batch", "--lines-min-length", "20"],
     dict(counter=7, stamp_text="Batch", lines_min_length_mm=20)),
    (os.path.join(SCANS, "lucasta.1.300.tif"), [], {}),
    (os.path.join(SCANS, "ortiz-02.tif"), ["--despeckle-mode", "components-fill"],
     dict(despeckle_mode="components-fill")),
    (os.path.join(SCANS, "baseline2.tif"), ["--min-confidence", "0.5"], dict(deskew_min_confidence=0.5)),
]


@pytest.mark.parametrize("path, tool_options, options", CLEAN_CASES,
                         ids=[os.path.basename(c[0]) for c in CLEAN_CASES])
def test_clean_writes_what_the_tool_writes(tmp_path, path, tool_options, options):
    if not os.path.exists(path):
        pytest.skip(f"{path} is absent (the shared fixtures)")
    tool = tmp_path / "tool.tif"
    subprocess.run([os.path.join(c.BIN, "nyvorn"), "clean", "-q", *tool_options, path, str(tool)], check=True,
                   capture_output=True)
    result = nyvorn.clean(nyvorn.read(path), **options)
    ours = tmp_path / "ours.tif"
    nyvorn.write(result.page, ours)
    assert ours.read_bytes() == tool.read_bytes()
    assert result.stage("lines") and result.stage("deskew")


@pytest.mark.parametrize("name, value", [("5x5", 0), ("5x5-fill", 1), ("3x3", 2), ("3x3-fill", 3),
                                         ("5x5-fill-full", 4), ("3x3-fill-full", 5)])
def test_window_filters_go_by_name_or_record_value(name, value):
    page = drawn_page()
    np.testing.assert_array_equal(nyvorn.despeckle(page, mode=name).page.bits,
                                  nyvorn.despeckle(page, mode=value).page.bits)
    expected = c_operation(c.dspk, "NyDspkInit32", c.DespeckleParams, c.dspk.NyDspk32, Despeckle=1,
                           SpeckMode=value, Units=0)(page)
    np.testing.assert_array_equal(nyvorn.despeckle(page, mode=name).page.bits, expected)


def test_clean_reports_every_stage(form):
    result = nyvorn.clean(form, counter=7, stamp_text="Batch")
    assert [s.name for s in result.stages] == ["specks", "deskew", "lines", "stamp"]
    assert result.skew.straightened and result.stage("lines").removed > 10000


def test_clean_binarizes_grey_pages_and_names_its_stage_options():
    grey = np.where(drawn_page().pixels, 20, 230).astype(np.uint8)
    page = nyvorn.Page(grey, dpi=300)
    for given in ({}, {"threshold": 128}, {"binarize_method": "otsu"}):
        result = nyvorn.clean(page, deskew=False, lines=False, **given)
        assert result.page.kind == "bilevel"
        np.testing.assert_array_equal(result.page.pixels, nyvorn.clean(drawn_page(), deskew=False,
                                                                        lines=False).page.pixels)
    with pytest.raises(TypeError, match="lines_min_lenght"):
        nyvorn.clean(drawn_page(), lines_min_lenght=3)


def test_symbols_written_are_read_back():
    symbol = nyvorn.codeone.write("Invoice 1234", dpi=300, version="B")
    page = symbol.page
    assert page.kind == "bilevel" and page.dpi == (300, 300) and symbol.added > 0
    reading = nyvorn.codeone.read(page)
    assert [(s.data, s.version, s.corrected) for s in reading] == [(b"Invoice 1234", "B", 0)]
    # On a page, beside text, as a grey array and as RGB: the same symbol.
    onto = nyvorn.codeone.write(b"\x00\xffbytes", drawn_page(width=600, height=400), position=(300, 100)).page
    grey = np.where(onto.pixels, 0, 255).astype(np.uint8)
    for image in (onto, grey, np.stack([grey] * 3, axis=2)):
        (found,) = nyvorn.codeone.read(image)
        assert found.data == b"\x00\xffbytes" and 300 < found.centre[0] < 600 and 100 < found.centre[1] < 400
