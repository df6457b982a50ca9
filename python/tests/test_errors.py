"""Refused calls: the exception, its module, status and meaning, and nothing changed or printed."""

import numpy as np
import pytest

import nyvorn
from conftest import drawn_page

blank = lambda h, w: np.zeros((h, w), bool)

MODULE_FAILURES = [
    # (what, call, module, status)
    ("a page too wide for line removal", lambda: nyvorn.remove_lines(blank(2, 40000)), "NyLine32", 41),
    ("margins in mm on a page without a resolution",
     lambda: nyvorn.crop(blank(30, 30), top=5, units="mm"), "NyDspk32", 27),
    ("too much data for version A", lambda: nyvorn.codeone.write(b"x" * 2000, version="A"), "Ny5w32", 47),
    ("a symbol wider than its page", lambda: nyvorn.codeone.write(b"hello", blank(10, 10)), "Ny5w32", 44),
    ("a symbol placed off the page",
     lambda: nyvorn.codeone.write(b"hello", blank(300, 300), position=(400, 0)), "Ny5w32", 44),
    ("an empty picture to read", lambda: nyvorn.codeone.read(blank(0, 3)), "Ny7r32", 22),
]


@pytest.mark.parametrize("what, call, module, status", MODULE_FAILURES, ids=[f[0] for f in MODULE_FAILURES])
def test_module_statuses_become_nyvorn_errors(capfd, what, call, module, status):
    with pytest.raises(nyvorn.NyvornError) as failure:
        call()
    e = failure.value
    assert (e.module, e.status) == (module, status)
    assert e.meaning == nyvorn.status_text(module, status) and e.meaning in str(e)
    assert "unknown" not in e.meaning
    assert capfd.readouterr() == ("", "")  # no report box, nothing on standard error


def test_a_broken_file_names_itself_in_the_error(tmp_path):
    path = tmp_path / "broken.bmp"
    path.write_bytes(b"BM" + bytes(60))
    with pytest.raises(OSError, match="no pixels") as failure:
        nyvorn.read(path)
    assert str(path) in str(failure.value)


OTHER_FAILURES = [
    ("a file that is not there", lambda t: nyvorn.read(t / "missing.tif"), OSError, "could not be opened"),
    ("an unknown file type", lambda t: (t / "page.tif").write_bytes(b"GIF89a" + bytes(40)) and nyvorn.read(t / "page.tif"),
     OSError, "not a BMP, TIFF, PNG, JPEG or PNM file"),
    ("a folder that is not there", lambda t: nyvorn.write(drawn_page(), t / "no" / "p.png"), OSError, "created"),
    ("an unknown output type", lambda t: nyvorn.write(drawn_page(), t / "p.gif"), ValueError, "format="),
    ("a resolution needed", lambda t: nyvorn.register(blank(20, 40), (1, 1), units="mm"), ValueError, "dpi"),
    ("an unknown mode", lambda t: nyvorn.despeckle(blank(3, 3), mode="7"), ValueError, "components-all"),
    ("an angle out of range", lambda t: nyvorn.deskew(blank(3, 3), max_angle=90), ValueError, "between 0 and 45"),
    ("an unknown direction", lambda t: nyvorn.remove_lines(blank(3, 3), directions="up"), ValueError, "directions"),
    ("an unknown version", lambda t: nyvorn.codeone.write(b"hi", version="Z"), ValueError, "version takes"),
    ("a grey page to a 1-bit stage", lambda t: nyvorn.deskew(nyvorn.Page(np.zeros((3, 3), np.uint8))),
     TypeError, "binarize"),
    ("a float array", lambda t: nyvorn.despeckle(np.zeros((3, 3))), TypeError, "bool array"),
    ("a list", lambda t: nyvorn.despeckle([[True]]), TypeError, "numpy array"),
    ("dpi beside a page", lambda t: nyvorn.despeckle(drawn_page(), dpi=300), TypeError, "page.dpi"),
    ("an empty symbol", lambda t: nyvorn.codeone.write(b""), ValueError, "one byte"),
    ("a stamp of nothing", lambda t: nyvorn.stamp(blank(9, 9)), ValueError, "text"),
    ("a negative resolution", lambda t: nyvorn.Page(blank(3, 3), dpi=-1), ValueError, "resolution"),
    ("an unknown stage option", lambda t: nyvorn.clean(blank(3, 3), lines_thickness=2), TypeError, "lines_thickness"),
]


@pytest.mark.parametrize("what, call, error, text", OTHER_FAILURES, ids=[f[0] for f in OTHER_FAILURES])
def test_other_failures_say_what_is_wrong(tmp_path, capfd, what, call, error, text):
    with pytest.raises(error, match=text.replace(".", r"\.").replace("(", r"\(")):
        call(tmp_path)
    assert capfd.readouterr() == ("", "")


def test_a_failure_in_place_leaves_the_page_as_it_was():
    # The despeckle stage runs, then the symbol does not fit: the page keeps its specks.
    page = drawn_page()
    before = page.bits.copy()
    assert nyvorn.clean(page).stage("specks").removed > 0
    with pytest.raises(nyvorn.NyvornError):
        nyvorn.clean(page, codeone_data="x" * 3000, codeone_version="A", in_place=True)
    np.testing.assert_array_equal(page.bits, before)


def test_arrays_that_cannot_be_written_are_refused_in_place_and_copied_otherwise():
    ink = drawn_page().pixels
    ink.flags.writeable = False
    with pytest.raises(ValueError, match="not writable"):
        nyvorn.despeckle(ink, in_place=True)
    result = nyvorn.despeckle(ink, dpi=300)
    assert result.removed > 0 and result.page.flags.writeable


def test_report_boxes_appear_only_when_asked(capfd):
    nyvorn.despeckle(drawn_page())
    assert capfd.readouterr().err == ""
    nyvorn.despeckle(drawn_page(), report_box=True)
    assert "NyDspk32" in capfd.readouterr().err
