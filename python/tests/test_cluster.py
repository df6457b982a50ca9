"""nyvorn.cluster on local clusters of worker processes on 127.0.0.1: the same outputs and records
as nyvorn clean (a multi-page file cleaned in page ranges too), a worker killed in the middle of a
run, a run started again."""

import ctypes
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time

import pytest

import nyvorn
from conftest import SAMPLE, drawn_page

distributed = pytest.importorskip("distributed")
import nyvorn.cluster as cluster  # noqa: E402

NYVORN = os.path.join(os.environ.get("NYVORN_BIN", os.path.join(os.path.dirname(nyvorn.__file__), "..", "..", "bin")),
                      "nyvorn")
# Timings differ from run to run; everything else in a page's record is the same.
TIMES = ("ms", "read_ms", "write_ms")


def local_cluster(workers):
    return distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                                    dashboard_address="127.0.0.1:0", silence_logs=50)


@pytest.fixture(scope="module")
def client():
    with local_cluster(2) as pool, distributed.Client(pool) as c:
        yield c


@pytest.fixture(scope="module")
def batch(tmp_path_factory):
    """A folder of pages: the sample form in three formats, drawn pages, a three-page TIFF file in a
    subfolder, and a file that is no page."""
    root = tmp_path_factory.mktemp("batch")
    form = nyvorn.read(SAMPLE)
    nyvorn.write(form, root / "form_a.bmp")
    nyvorn.write(form, root / "form_b.png")
    for seed in range(3):
        nyvorn.write(drawn_page(width=900 + seed, height=500, seed=seed), root / f"drawn{seed}.tif")
    (root / "sub").mkdir()
    nyvorn.write([drawn_page(width=640, height=400, seed=10 + i) for i in range(3)], root / "sub" / "three.tif")
    (root / "sub" / "broken.tif").write_bytes(b"II*\0 not a page")
    return root


def tool(args):
    """nyvorn clean itself: its records by (input, page)."""
    run = subprocess.run([NYVORN, "clean", "--json", "-q"] + args, capture_output=True, text=True)
    return records_of(run.stdout.splitlines())


def records_of(lines):
    records = {}
    for line in lines:
        r = json.loads(line)
        if r["type"] != "page":
            continue
        for stage in (r.get("stages") or {}).values():
            for t in TIMES:
                stage.pop(t, None)
        for t in TIMES:
            r.pop(t, None)
        records[(r["input"], r["page"])] = r
    return records


def files_below(folder):
    return {os.path.relpath(os.path.join(d, f), folder): open(os.path.join(d, f), "rb").read()
            for d, _, names in os.walk(folder) for f in names}


class MovedInto:
    """The names renamed into a folder while it is watched (inotify): an output is committed by a
    rename, so each one written shows once, and a second write of it twice."""

    IN_MOVED_TO = 0x80

    def __init__(self, folder):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK)
        assert self.fd >= 0 and self.libc.inotify_add_watch(self.fd, os.fsencode(folder), self.IN_MOVED_TO) >= 0

    def names(self):
        found = []
        try:
            while True:
                data = os.read(self.fd, 1 << 16)
                at = 0
                while at < len(data):
                    _, _, _, size = struct.unpack_from("iIII", data, at)
                    found.append(data[at + 16:at + 16 + size].rstrip(b"\0").decode())
                    at += 16 + size
        except BlockingIOError:
            pass
        os.close(self.fd)
        return found


@pytest.mark.parametrize("extension, writer, pages_per_task, ranges", [
    ("tif", [], 3, 0),  # every file whole
    ("tif", [], 1, 1),  # the three-page file in three ranges, joined
    ("tif", ["--tiff-photometric", "min-is-black"], 1, 1),  # joined from pages decoded again
    ("pdf", [], 2, 1),  # in two ranges, joined into a PDF file
])
def test_outputs_and_records_are_nyvorn_cleans(client, batch, tmp_path, extension, writer, pages_per_task, ranges):
    # A stamped counter runs on across the files in input order, pages of the three-page file too;
    # the debug pictures of the subfolder's pages go into a subfolder of their own.
    options = ["-r", "--format", extension, "--preset", "table", "--counter-start", "41"] + writer
    expected = tool(options + ["--debug-dir", str(tmp_path / "tool-debug"), str(batch), str(tmp_path / "tool")])
    lines = []
    summary = cluster.clean(options + ["--debug-dir", str(tmp_path / "debug"), str(batch), str(tmp_path / "cluster")],
                            client=client, files_per_task=2, pages_per_task=pages_per_task, on_record=lines.append)
    assert summary["ranges"] == ranges
    assert files_below(tmp_path / "cluster") == files_below(tmp_path / "tool")
    assert len(files_below(tmp_path / "tool")) == 6
    assert files_below(tmp_path / "debug") == files_below(tmp_path / "tool-debug")
    assert any(name.startswith("sub" + os.sep) for name in files_below(tmp_path / "debug"))
    got = records_of(lines)
    for key, record in expected.items():
        record["output"] = record["output"].replace(str(tmp_path / "tool"), str(tmp_path / "cluster"))
    assert got == expected
    assert [r["status"] for k, r in got.items() if k[0].endswith("broken.tif")] == ["failed"]
    assert (summary["done"], summary["failed"], summary["files_written"], summary["exit"]) == (8, 1, 6, 1)


def test_the_module_run_as_a_program_prints_the_records_and_the_summary(batch, tmp_path):
    run = subprocess.run([sys.executable, "-m", "nyvorn.cluster", "--workers", "1", "--json", "-r", str(batch),
                          str(tmp_path / "out")], capture_output=True, text=True, timeout=120)
    lines = [json.loads(line) for line in run.stdout.splitlines()]
    assert [r["type"] for r in lines] == ["page"] * 9 + ["summary"]
    assert (lines[-1]["done"], lines[-1]["failed"], lines[-1]["workers"], lines[-1]["exit"]) == (8, 1, 1, 1)
    assert run.returncode == 1 and "broken.tif" in run.stderr


@pytest.mark.parametrize("args, message", [
    (["--detect-only", "IN", "OUT"], "not for a cluster run"),
    (["IN/form_a.bmp", "IN/form_b.png", "OUT/joined.tif"], "name a folder"),
    (["IN/form_a.bmp", "OUT/page-%03d.tif"], "name a folder"),
    (["IN", "OUT"], "add --recursive"),
    (["--preset", "letter", "-r", "IN", "OUT"], "preset"),
    (["--format", "gif", "-r", "IN", "OUT"], "--format gif names no format"),
    (["--min-angle", "4", "--max-angle", "2", "-r", "IN", "OUT"], "--min-angle is above --max-angle"),
    (["IN/form_a.bmp"], "an output folder is needed"),
    (["--pages", "2-3", "-r", "IN", "OUT"], "--pages is not for a cluster run"),
])
def test_arguments_that_make_no_batch_are_refused_before_any_task(batch, tmp_path, args, message):
    args = [a.replace("IN", str(batch)).replace("OUT", str(tmp_path / "out")) for a in args]
    with pytest.raises(cluster.UsageError, match=message):
        cluster.clean(args, client=object())  # refused before the cluster is used
    assert not (tmp_path / "out").exists()


def test_option_values_that_look_like_files_stay_with_their_options(batch, tmp_path):
    plan = cluster._Plan(["-qf", "-j2", "--stamp-text", "form_a.bmp", "--preset=book", str(batch / "form_a.bmp"),
                          str(tmp_path / "out")])
    assert plan.options == ["-qf", "-j2", "--stamp-text", "form_a.bmp", "--preset=book"]
    assert [u[1:3] for u in plan.units] == [(str(batch / "form_a.bmp"), str(tmp_path / "out"))]
    assert plan.force and plan.quiet


def clean_killing_the_workers(args, when, **options):
    """nyvorn.cluster.clean(args) on a local cluster of two workers, both killed (which one works on
    what is not known) the first time `when()` is true while it runs. Returns the summary, the
    page records and whether the workers were killed."""
    with local_cluster(2) as pool, distributed.Client(pool) as c:
        pids = list(c.run(os.getpid).values())
        killed, stop = [], threading.Event()

        def kill():
            while not stop.is_set():
                if when():
                    for pid in pids:
                        os.kill(pid, signal.SIGKILL)
                    killed.append(True)
                    return
                time.sleep(0.002)

        killer = threading.Thread(target=kill)
        killer.start()
        lines = []
        try:
            summary = cluster.clean(args, client=c, on_record=lines.append, **options)
        finally:
            stop.set()
            killer.join()
    return summary, lines, bool(killed)


def test_a_worker_killed_mid_run_leaves_every_output_written_once(batch, tmp_path):
    inputs, out = tmp_path / "in", tmp_path / "out"
    inputs.mkdir()
    out.mkdir()
    names = [f"p{i:02}.bmp" for i in range(24)]
    for name in names:
        shutil.copy(batch / "form_a.bmp", inputs / name)
    expected = tool(["-r", str(inputs), str(tmp_path / "tool")])
    per_task = 3
    watch = MovedInto(out)

    def in_the_middle_of_a_task():
        # Tasks are runs of `per_task` files in input order: one has written some of its outputs
        # and not all.
        there = set(os.listdir(out))
        return any(0 < sum(n in there for n in names[first:first + per_task]) < per_task
                   for first in range(0, len(names), per_task))

    summary, lines, killed = clean_killing_the_workers(["-r", str(inputs), str(out)], in_the_middle_of_a_task,
                                                       files_per_task=per_task)
    moved = watch.names()
    assert killed
    assert sorted(moved) == names  # each output renamed into place once
    assert files_below(out) == files_below(tmp_path / "tool")  # nothing partial, no temporary left
    records = [json.loads(line) for line in lines]
    assert sorted(r["input"] for r in records) == sorted(k[0] for k in expected)  # one record a page
    assert all(r["status"] == "done" and r["written"] for r in records)
    assert any(r.get("reason") == cluster.EARLIER_ATTEMPT for r in records)
    assert (summary["done"], summary["files_written"], summary["exit"]) == (24, 24, 0)


def test_a_run_started_again_does_only_what_is_missing(client, batch, tmp_path):
    out = tmp_path / "out"
    args = ["-r", "--format", "tif", str(batch), str(out)]
    first = cluster.clean(args, client=client)
    assert first["files_written"] == 6
    kept = {name: os.stat(out / name).st_ino for name in ("form_a.tif", "drawn1.tif")}
    three = (out / "sub" / "three.tif").read_bytes()
    os.remove(out / "drawn0.tif")
    os.remove(out / "sub" / "three.tif")
    # A piece of the three-page file that a stopped run of this machine left is not used, and goes.
    ended = subprocess.Popen(["true"])
    ended.wait()
    stale = out / "sub" / f".nyvorn-{ended.pid}-0-{cluster._host()}.partial"
    stale.mkdir()
    (stale / "three.tif").write_bytes(b"II*\0 not a page")
    watches = MovedInto(out), MovedInto(out / "sub")
    lines = []
    again = cluster.clean(args, client=client, on_record=lines.append)
    assert sorted(name for w in watches for name in w.names()) == ["drawn0.tif", "three.tif"]
    assert {name: os.stat(out / name).st_ino for name in kept} == kept
    assert (out / "sub" / "three.tif").read_bytes() == three and not stale.exists() and again["ranges"] == 1
    # The four outputs there are skipped and not counted as failures; the broken file fails again.
    assert (again["done"], again["done_before"], again["failed"], again["skipped"]) == (4, 4, 1, 0)
    assert sum("exists; add --force to replace it" in line for line in lines) == 4
    forced = cluster.clean(["--force"] + args, client=client)
    assert (forced["done"], forced["done_before"], forced["files_written"]) == (8, 0, 6)


def test_a_multi_page_file_whose_worker_is_killed_is_joined_once_and_whole(batch, tmp_path):
    out = tmp_path / "out"
    out.mkdir()
    form = nyvorn.read(SAMPLE)
    nyvorn.write([form] * 12, tmp_path / "long.tif")
    expected = tool([str(tmp_path / "long.tif"), str(tmp_path / "tool.tif")])
    watch = MovedInto(out)

    def some_ranges_done():
        # Each range's piece appears in a hidden folder beside the output when the range is done:
        # some are there and not all (six ranges of two pages).
        def done(folder):
            try:
                return os.listdir(out / folder) == ["long.tif"]
            except FileNotFoundError:  # joined and removed
                return False

        return 0 < sum(n.endswith(".partial") and done(n) for n in os.listdir(out)) < 4

    summary, lines, killed = clean_killing_the_workers([str(tmp_path / "long.tif"), str(out / "long.tif")],
                                                       some_ranges_done, pages_per_task=2)
    assert killed
    assert [n for n in watch.names() if not n.startswith(".")] == ["long.tif"]  # renamed into place once
    assert files_below(out) == {"long.tif": open(tmp_path / "tool.tif", "rb").read()}  # whole, nothing left
    got = records_of(lines)
    for record in expected.values():
        record["output"] = str(out / "long.tif")
    assert got == expected and len(lines) == 12  # one record a page, the tool's
    assert (summary["done"], summary["files_written"], summary["ranges"], summary["exit"]) == (12, 1, 1, 0)


def test_a_failing_page_of_a_file_in_ranges_spoils_only_its_output(client, tmp_path):
    # The second page of four is over the pixel limit: its range fails with the reader's reason,
    # and the file's output and its other pages are not written; the other file is.
    pages = tmp_path / "in"
    pages.mkdir()
    nyvorn.write([drawn_page(width=300, height=200 + 1000 * (i == 1), seed=i) for i in range(4)], pages / "four.tif")
    nyvorn.write(drawn_page(), pages / "one.tif")
    args = ["--max-pixels", "100000", "-r", str(pages)]
    expected = tool(args + [str(tmp_path / "tool")])
    lines = []
    summary = cluster.clean(args + [str(tmp_path / "out")], client=client, pages_per_task=1, on_record=lines.append)
    four = str(pages / "four.tif")
    assert os.listdir(tmp_path / "out") == ["one.tif"]  # no output of four.tif, no piece left
    got = records_of(lines)
    assert got[(four, 2)]["status"] == "failed" and got[(four, 2)]["reason"] == expected[(four, 2)]["reason"]
    assert "more than the limit" in got[(four, 2)]["reason"]
    others = [r for (name, page), r in got.items() if name == four and page != 2]
    assert len(others) == 3 and all(r["status"] == "skipped" and r["reason"] == f"not written: page 2 of {four} failed" for r in others)
    assert (summary["failed"], summary["files_written"], summary["ranges"], summary["exit"]) == (1, 1, 1, 1)
