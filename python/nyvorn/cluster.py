"""``nyvorn clean`` over a Dask cluster: a batch of page files shared among the workers of a
distributed scheduler, or of a local cluster of worker processes when no scheduler is named.

Run it as the tool, with the tool's options::

    python3 -m nyvorn.cluster --scheduler tcp://10.0.0.5:8786 --json -r --format tif scans/ /shared/clean/

or from Python::

    import nyvorn.cluster
    summary = nyvorn.cluster.clean(["-r", "--format", "tif", "scans/", "/shared/clean/"], scheduler=None)

Every argument other than the cluster's own is ``nyvorn clean``'s, checked by its own parser. The
client names each input's output with the tool's code and groups the files into tasks; each task
runs the tool's ``clean`` command (compiled into the package) on each of its files, so stages,
options, output names, the temporary-name-then-rename writes and the JSON records are the tool's.

A multi-page file with more pages than a task's share is cleaned in page ranges, a task each
(``nyvorn clean --pages FIRST-LAST``), so that its pages are spread over the workers too. Each range
goes into a piece: a TIFF file of the output's name in a folder of a temporary name of the tool's
beside the output (".nyvorn-PID-N-HOST.partial/", PID and HOST the client's), which no run takes
pages from, so that the debug pictures of its pages are named as the output's. When
every piece of the file is there, one more task joins them in page order into the output with the
tool's ``convert --copy-group4`` command: the pieces' pages are group 4 data as clean's writer made
it, and the same writer puts that data into the output (a group 4 TIFF or PDF file) as it is, with
the options clean writes with; no page is decoded, cleaned or compressed again (pages the output
stores otherwise, uncompressed or min-is-black, are decoded once and written). The output is
written under a temporary name renamed into place whole, so it is the one ``nyvorn clean`` writes
for that file. The
records are the ranges' records, one per page with the file's page numbers, given when the output
is joined.

A batch survives what a cluster does to it:

- A file whose output exists is not worked on again: without ``--force``, outputs that exist are
  skipped (so a stopped run started again does only what is missing); a task run again after its
  worker was lost skips the outputs its first attempt finished (an output whose file changed since
  the run was planned was written by this run), so no output is written twice. A range's task run
  again cleans its range again into its piece (a piece is no output); a join run again finds the
  output joined by its first attempt, or joins it again from the pieces.
- A page that fails is reported with its reason, and the other files go on; a failing page of a
  file cleaned in ranges spoils its output as in ``nyvorn clean``: its other pages are reported
  skipped, not written.
- An output appears under its name only when it is whole; the temporary files that workers of the
  client's machine left when they died, and the pieces of this run, are removed at the end of the
  run (pieces of a run that was stopped are not reused: the file is cleaned again), and those of
  other machines by the next run there that writes into their folder.
"""

from __future__ import annotations

import argparse
import itertools
import json
import os
import re
import shutil
import socket
import sys
import tempfile
import time
from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple

from . import _nyvorn

__all__ = ["clean", "main"]

COMMAND = "clean"

# A file's state: (inode, modification time in ns, size), or None when it does not exist. A
# committed output is a rename of a new file, so its state differs from any state before it.
FileState = Optional[Tuple[int, int, int]]

# One input file of the batch: its place in the input order, its output, the output's state when
# the run was planned, and the options that are its own (the counter of its first page, its debug
# pictures' folder).
Unit = Tuple[int, str, str, FileState, List[str]]

# The reason given for an output that a task run again finds written by its first attempt.
EARLIER_ATTEMPT = "written by an earlier attempt of its task"

# A page range of a multi-page file, cleaned into a piece of its output: the file, its first and
# last page (from 1), the piece's name (in a folder of its own) and the options that are the
# range's own.
Part = Tuple[Unit, int, int, str, List[str]]

# The page layer's temporary names: ".nyvorn-<process>-<number>-<machine>.partial" beside the
# output, files, and folders of pieces of outputs cleaned in page ranges.
_TEMPORARY = re.compile(r"^\.nyvorn-(\d+)-\d+-(.*)\.partial$")

# The options of clean that decide how its writer writes pages: the join writes with them, and the
# pieces are written without them (as group 4 data the join can take as it is).
_TIFF_OPTIONS = ("--tiff-compression", "--tiff-photometric")
_WRITER_OPTIONS = _TIFF_OPTIONS + ("--force", "--jobs")


class UsageError(ValueError):
    """The arguments make no batch (the tool's exit code 2)."""


def _state(path: str) -> FileState:
    try:
        st = os.stat(path)
    except OSError:
        return None
    return (st.st_ino, st.st_mtime_ns, st.st_size)


def _record(fields: Dict[str, Any]) -> str:
    return json.dumps(fields, ensure_ascii=False, separators=(",", ":"))


def _page_record(unit: Unit, status: str, written: bool, **extra: Any) -> str:
    """A record in the tool's shape for a file as a whole (no page number)."""
    return _record({"type": "page", "command": COMMAND, "input": unit[1], "output": unit[2], "page": None,
                    "status": status, **extra, "written": written})


def _json_text(text: str) -> str:
    """``text`` as the tool writes it inside a JSON string (bytes that are no UTF-8 as lone surrogates)."""
    return "".join("\\" + c if c in '"\\' else f"\\u{ord(c):04x}" if ord(c) < 0x20 or ord(c) == 0x7F
                   or 0xDC80 <= ord(c) <= 0xDCFF else c for c in text)


def _reason(command: str, code: int, messages: str) -> str:
    return messages.strip().replace("nyvorn: ", "", 1) or f"nyvorn {command} ended with {code}"


def _run_clean(unit: Unit, options: List[str], files: List[str]) -> Tuple[int, List[str]]:
    """``nyvorn clean OPTIONS -- FILES`` on a file of `unit`: its exit code and its page records
    (one record with the reason when the run made none)."""
    code, text, messages = _nyvorn.run_command(COMMAND, options + ["--json", "--quiet", "--"] + files)
    lines = [line for line in text.decode("utf-8", "surrogateescape").splitlines()
             if line.startswith('{"type":"page"')]
    return code, lines or [_page_record(unit, "failed", False, reason=_reason(COMMAND, code, messages))]


def _clean_units(options: List[str], units: List[Unit]) -> List[Tuple[int, List[str], bool]]:
    """A task, on a worker: ``nyvorn clean`` on each file of the task. Returns, per file, its
    place, its page records and whether its output was written (by this or an earlier attempt)."""
    results = []
    for unit in units:
        index, source, output, planned, own = unit
        if _state(output) != planned:
            # Written since the run was planned: an earlier attempt of this task did it.
            results.append((index, [_page_record(unit, "done", True, reason=EARLIER_ATTEMPT)],
                            True))
            continue
        code, lines = _run_clean(unit, list(options) + own, [source, output])
        results.append((index, lines, code == 0 and all(json.loads(line)["written"] for line in lines)))
    return results


def _clean_part(options: List[str], part: Part) -> Tuple[List[str], bool]:
    """A task, on a worker: ``nyvorn clean --pages FIRST-LAST`` of a file into its piece (replaced
    when an earlier attempt wrote it). Returns the pages' records and whether all were done."""
    unit, first, last, piece, own = part
    code, lines = _run_clean(unit, list(options) + own + ["--force", "--pages", f"{first}-{last}"], [unit[1], piece])
    return lines, code == 0


def _join_parts(options: List[str], unit: Unit, pieces: List[str]) -> Tuple[bool, str]:
    """A task, on a worker: the pieces of a file joined in page order into its output by ``nyvorn
    convert`` (the clean writer's options, no page worked on again), which writes it under a
    temporary name and renames it when whole. Returns whether the output is there and why not."""
    output, planned = unit[2], unit[3]
    if _state(output) != planned:
        joined, reason = True, EARLIER_ATTEMPT  # an earlier attempt of this task renamed it into place
    else:
        code, _, messages = _nyvorn.run_command("convert", list(options) + ["--quiet", "--", *pieces, output])
        joined, reason = code == 0, "" if code == 0 else _reason("convert", code, messages)
    if joined:
        _remove_pieces(pieces)
    return joined, reason


def _remove_pieces(pieces: List[str]) -> None:
    for piece in pieces:
        shutil.rmtree(os.path.dirname(piece), ignore_errors=True)


def _value(words: Sequence[str]) -> str:
    """The value an option took: its next word, or what follows "=" or a short name."""
    if len(words) > 1:
        return words[-1]
    word = words[0]
    return word.split("=", 1)[1] if word.startswith("--") else word[2:]


class _Plan:
    """The batch as the client sees it: the options every file runs with, and the files."""

    def __init__(self, args: Sequence[str]):
        try:
            parts = _nyvorn.split_arguments(COMMAND, list(args))
        except ValueError as failure:
            raise UsageError(str(failure)) from None
        given: List[Tuple[List[str], List[str]]] = [(list(n), list(w)) for n, w in parts["options"]]
        files: List[str] = list(parts["files"])
        names = {name for option_names, _ in given for name in option_names}
        for name in ("--detect-only", "--help", "--pages"):
            if name in names:
                raise UsageError(f"nyvorn: clean: {name} is not for a cluster run; use nyvorn clean")
        if len(files) < 2:
            raise UsageError("nyvorn: clean: an output folder is needed after the inputs")
        inputs, output = files[:-1], files[-1]
        if "-" in files:
            raise UsageError("nyvorn: clean: a cluster run reads and writes files, not - (standard input or output)")
        self.force = "--force" in names
        # What is read by pages (OCR) goes into its output from what each page left, not from
        # pixels that a join could read again: such files stay whole.
        self.ocr = "--ocr" in names
        # The words of the options given, those named in `keep` only or all but those in `leave`; a
        # worker is one process of one thread unless --jobs says otherwise.
        def words_of(keep: Sequence[str] = (), leave: Sequence[str] = ()) -> List[str]:
            chosen = [w for option_names, words in given
                      if (not keep or set(option_names) & set(keep)) and not set(option_names) & set(leave)
                      for w in words]
            return chosen if "--jobs" in names else chosen + ["--jobs", "1"]

        self.writer_options = words_of(keep=_WRITER_OPTIONS) + ["--copy-group4"]
        self.dry_run = "--dry-run" in names
        self.json = "--json" in names
        self.quiet = "--quiet" in names
        recursive = "--recursive" in names
        many = len(inputs) > 1 or any(os.path.isdir(i) for i in inputs)
        kind = "folder" if os.path.isdir(output) else _nyvorn.output_kind(output)
        if kind == "pattern" or kind == "file" and many:
            raise UsageError(f"nyvorn: clean: {output}: a cluster run writes one output file per input file; "
                             "name a folder")
        formats = [_value(words) for option_names, words in given if "--format" in option_names]
        extension = formats[-1].lstrip(".") if formats else ""
        try:
            pairs = _nyvorn.plan_outputs(inputs, output, recursive, "." + extension if extension else "")
        except ValueError as failure:
            raise UsageError(f"nyvorn: clean: {failure}") from None
        # Options that each file gets its own value of, as one nyvorn clean run would give it: the
        # counter runs on across the batch in input order (each file starts where the pages before
        # it left off), and debug pictures go below the folder of the output's place in the batch.
        def last(name: str) -> Optional[str]:
            values = [_value(words) for option_names, words in given if name in option_names]
            return values[-1] if values else None

        own_options = ("--counter-start", "--debug-dir")
        counter = None if last("--counter-start") is None else int(last("--counter-start"))
        debug = last("--debug-dir")
        self.options = words_of(leave=own_options)
        self.piece_options = words_of(leave=own_options + _TIFF_OPTIONS)
        self.units: List[Unit] = []
        self.pages: List[int] = []  # of each unit's file; 0 when it cannot be read
        for index, (source, target) in enumerate(pairs):
            own: List[str] = []
            self.pages.append(_nyvorn.count_pages(source))
            if counter is not None:
                own += ["--counter-start", str(counter)]
                counter += max(1, self.pages[-1])
            if debug is not None:
                place = os.path.relpath(os.path.dirname(target), output) if kind == "folder" else ""
                own += ["--debug-dir", os.path.normpath(os.path.join(debug, place))]
            self.units.append((index, source, target, _state(target), own))
        self._check_options()

    def _check_options(self) -> None:
        """Runs the options once on a file that does not exist, writing nothing: what makes no
        batch is said here, before any task starts."""
        with tempfile.TemporaryDirectory(prefix="nyvorn-cluster-") as scratch:
            code, _, messages = _nyvorn.run_command(
                COMMAND, self.options + ["--dry-run", "--quiet", "--", os.path.join(scratch, "none.tif"),
                                         os.path.join(scratch, "none-out.tif")])
        if code == 2:
            raise UsageError(messages.strip())


    def parts(self, unit: Unit, share: int, numbers: "itertools.count[int]") -> List[Part]:
        """The page ranges of `share` pages that a file is cleaned in, each with its piece; none for
        a file of no more pages, or whose output is not one file of pages that a join can write."""
        pages = self.pages[unit[0]]
        if pages <= share or self.ocr or os.path.splitext(unit[2])[1].lower() not in (".tif", ".tiff", ".pdf"):
            return []
        folder = os.path.dirname(unit[2])
        parts = []
        for first in range(1, pages + 1, share):
            own = list(unit[4])
            if "--counter-start" in own:  # the range's first page has the counter of its place in the file
                at = own.index("--counter-start") + 1
                own[at] = str(int(own[at]) + first - 1)
            hidden = f".nyvorn-{os.getpid()}-{next(numbers)}-{_host()}.partial"
            piece = os.path.join(folder, hidden, os.path.splitext(os.path.basename(unit[2]))[0] + ".tif")
            parts.append((unit, first, min(pages, first + share - 1), piece, own))
        return parts


def _tasks(units: List[Unit], per_task: int) -> List[List[Unit]]:
    return [units[i:i + per_task] for i in range(0, len(units), per_task)]


class _Ranges:
    """A file cleaned in page ranges, as the client follows it: the ranges' records until the file's
    fate is known."""

    def __init__(self, unit: Unit, parts: List[Part]):
        self.unit, self.parts = unit, parts
        self.records: Dict[int, List[str]] = {}  # by first page
        self.failure: Optional[str] = None  # why the output is not written, once it is known
        self.ended = False

    def of_output(self, line: str, part: Part) -> str:
        """A range's record as the file's: its output (and what names the piece) is the file's."""
        piece = os.path.join(os.path.basename(os.path.dirname(part[3])), os.path.basename(part[3]))
        return line.replace(_json_text(piece), _json_text(os.path.basename(self.unit[2])))

    def not_written(self, lines: List[str]) -> List[str]:
        """Records of pages done into an output that is not kept, as clean gives them."""
        skipped = ',"status":"skipped","reason":' + json.dumps(f"not written: {self.failure}", ensure_ascii=False) + \
            ',"written":false'
        return [line.replace(',"status":"done","written":true', skipped, 1) for line in lines]

    def in_order(self) -> List[str]:
        return [line for first in sorted(self.records) for line in self.records[first]]


def _host() -> str:
    """This machine's name as the page layer writes it into temporary names."""
    return re.sub(r"[^A-Za-z0-9.-]", "", socket.gethostname())[:64]


def _ended(pid: int) -> bool:
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    except OSError:
        return False
    return False


def _remove_temporaries(units: List[Unit]) -> None:
    """Removes the temporary files that processes of this machine left beside the outputs when they
    died in the middle of a file, and the folders of pieces of runs of this machine that were
    stopped; a live process's are another run's."""
    host = _host()
    for folder in {os.path.dirname(output) or "." for _, _, output, _, _ in units}:
        try:
            entries = os.listdir(folder)
        except OSError:
            continue
        for entry in entries:
            match = _TEMPORARY.match(entry)
            if match and match.group(2) == host and _ended(int(match.group(1))):
                path = os.path.join(folder, entry)
                try:
                    if os.path.isdir(path) and not os.path.islink(path):
                        shutil.rmtree(path)
                    else:
                        os.remove(path)
                except OSError:
                    pass


def clean(args: Sequence[str], *, scheduler: Optional[str] = None, client: Any = None,
          workers: Optional[int] = None, files_per_task: Optional[int] = None,
          pages_per_task: Optional[int] = None, on_record: Optional[Callable[[str], None]] = None) -> Dict[str, Any]:
    """Cleans the batch that ``nyvorn clean ARGS`` names on a Dask cluster and returns the summary
    record (a dict, the fields of ``nyvorn clean --json``'s summary and ``workers``, ``tasks``,
    ``done_before``).

    The cluster is ``client`` (a ``distributed.Client``), else the scheduler at ``scheduler``
    ("tcp://host:8786"), else a local cluster of ``workers`` processes (default: one per core) on
    127.0.0.1, closed at the end. ``files_per_task`` input files go into one task (default: enough
    tasks for about eight per worker, at most 64 files each); a multi-page TIFF or PDF output's file
    of more than ``pages_per_task`` pages is cleaned in ranges of that many pages, a task each
    (default: the batch's pages shared out as about eight tasks per worker, at most 64 pages each).
    ``on_record`` receives each page's JSON record (a line of text) as its task finishes (a file
    cleaned in ranges: when its output is joined). Raises ``UsageError`` for arguments that make no
    batch."""
    start = time.monotonic()
    plan = _Plan(args)
    from distributed import Client, LocalCluster, as_completed  # only the client needs the scheduler

    local = None
    own_client = client is None
    if client is None:
        if scheduler:
            client = Client(scheduler)
        else:
            local = LocalCluster(n_workers=workers or os.cpu_count() or 1, threads_per_worker=1, processes=True,
                                 host="127.0.0.1", dashboard_address="127.0.0.1:0")
            client = Client(local)
    counts = {"done": 0, "failed": 0, "skipped": 0, "done_before": 0, "files_written": 0}

    def report(line: str, status: Optional[str] = None) -> None:
        counts[status or json.loads(line)["status"]] += 1
        if on_record:
            on_record(line)

    # Outputs that exist are done already, unless they are to be replaced.
    todo = []
    for unit in plan.units:
        if unit[3] is not None and not plan.force:
            report(_page_record(unit, "skipped", False, reason=f"{unit[2]} exists; add --force to replace it"),
                   "done_before")
        else:
            todo.append(unit)
    interrupted = False
    tasks: List[List[Unit]] = []
    ranges: List[_Ranges] = []
    threads = 0
    try:
        threads = sum(w.get("nthreads", 1) for w in client.scheduler_info()["workers"].values()) or 1
        # A task's share: about eight tasks per worker, of at most 64 files or pages each.
        share = pages_per_task or max(1, min(64, -(-sum(max(1, plan.pages[u[0]]) for u in todo) // (threads * 8))))
        numbers = itertools.count()
        whole = []
        for unit in todo:
            parts = plan.parts(unit, share, numbers)
            if parts:
                ranges.append(_Ranges(unit, parts))
            else:
                whole.append(unit)
        per_task = files_per_task or max(1, min(64, -(-len(whole) // (threads * 8))))
        tasks = _tasks(whole, per_task)
        pending = as_completed()
        work: Dict[Any, Tuple[Any, ...]] = {}

        def submit(kind: Tuple[Any, ...], function: Callable[..., Any], *args: Any, priority: int = 0) -> Any:
            future = client.submit(function, *args, pure=False, priority=priority)
            work[future] = kind
            pending.add(future)
            return future

        # The ranges first, so that a long file's join comes while other tasks still run.
        for spread in ranges:
            for part in spread.parts:
                # Not kept beside `work`: a result taken is not made again when its worker is lost.
                submit(("part", spread, part), _clean_part, plan.piece_options, part)
        for task in tasks:
            submit(("files", task), _clean_units, plan.options, task)

        def end(spread: _Ranges, lines: List[str], written: bool) -> None:
            spread.ended = True
            counts["files_written"] += int(written)
            for line in lines:
                report(line)

        try:
            for future in pending:
                kind = work.pop(future, None)
                if kind is None or future.cancelled():
                    continue
                if kind[0] == "files":
                    task = kind[1]
                    try:
                        results = future.result()
                    except Exception as failure:  # the task itself failed: its worker died too often, ...
                        reason = f"its task failed on the cluster: {type(failure).__name__}: {failure}"
                        results = [(u[0], [_page_record(u, "failed", False, reason=reason)], False) for u in task]
                    for _, lines, written in results:
                        counts["files_written"] += int(written)
                        for line in lines:
                            report(line)
                elif kind[0] == "part":
                    spread, part = kind[1], kind[2]
                    try:
                        lines, done = future.result()
                    except Exception as failure:
                        reason = f"its task failed on the cluster: {type(failure).__name__}: {failure}"
                        lines, done = [_page_record(spread.unit, "failed", False, reason=reason)], False
                    lines = [spread.of_output(line, part) for line in lines]
                    if not done and spread.failure is None:
                        # A page failed: the output will not be whole. The other ranges run to their
                        # end (a range cancelled while it runs could write its piece after the run).
                        failed = [json.loads(line) for line in lines if '"status":"failed"' in line]
                        page = failed[0]["page"] if failed else None
                        spread.failure = (f"page {page} of " if page else "") + f"{spread.unit[1]} failed"
                    spread.records[part[1]] = lines
                    if len(spread.records) < len(spread.parts):
                        continue
                    if spread.failure is not None:
                        end(spread, spread.not_written(spread.in_order()), False)
                    elif plan.dry_run:
                        end(spread, spread.in_order(), False)
                    else:
                        submit(("join", spread), _join_parts, plan.writer_options, spread.unit,
                               [p[3] for p in spread.parts], priority=1)
                else:
                    spread = kind[1]
                    try:
                        joined, reason = future.result()
                    except Exception as failure:
                        joined, reason = False, f"its task failed on the cluster: {type(failure).__name__}: {failure}"
                    if joined:
                        end(spread, spread.in_order(), True)
                    else:
                        spread.failure = f"{spread.unit[1]} failed"
                        end(spread, [_page_record(spread.unit, "failed", False, reason=reason)] +
                            spread.not_written(spread.in_order()), False)
        except KeyboardInterrupt:
            interrupted = True
            client.cancel(list(work))
            told = set()
            for kind in work.values():
                if kind[0] == "files":
                    for unit in kind[1]:
                        report(_page_record(unit, "skipped", False, reason="interrupted"))
                elif not kind[1].ended and id(kind[1]) not in told:
                    told.add(id(kind[1]))
                    report(_page_record(kind[1].unit, "skipped", False, reason="interrupted"))
    finally:
        if not plan.dry_run:
            for spread in ranges:  # pieces left by a range or a join that did not end
                _remove_pieces([part[3] for part in spread.parts])
            _remove_temporaries(plan.units)
        if own_client:
            client.close()
        if local is not None:
            local.close()
    seconds = time.monotonic() - start
    code = 1 if counts["failed"] or counts["skipped"] or interrupted else 0
    return {"type": "summary", "command": COMMAND, "inputs": len(plan.units), "done": counts["done"],
            "failed": counts["failed"], "skipped": counts["skipped"], "done_before": counts["done_before"],
            "files_written": counts["files_written"], "dry_run": plan.dry_run, "interrupted": interrupted,
            "seconds": round(seconds, 3), "exit": code, "workers": threads,
            "tasks": len(tasks) + sum(len(spread.parts) for spread in ranges), "ranges": len(ranges)}


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog="python3 -m nyvorn.cluster", allow_abbrev=False,
        usage="%(prog)s [--scheduler ADDRESS] [--workers N] [--files-per-task N] [--pages-per-task N] "
              "[nyvorn clean's arguments]",
        description="nyvorn clean on a Dask cluster: every other argument is nyvorn clean's "
                    "(options, inputs, then the output folder); see nyvorn clean --help.")
    parser.add_argument("--scheduler", help="the Dask scheduler's address (tcp://HOST:8786); without it a "
                                            "local cluster of worker processes on 127.0.0.1")
    parser.add_argument("--workers", type=int, help="worker processes of the local cluster (default: one per core)")
    parser.add_argument("--files-per-task", type=int, help="input files in one task (default: about eight "
                                                           "tasks per worker, at most 64 files each)")
    parser.add_argument("--pages-per-task", type=int, help="pages of a multi-page file in one task: a file of more "
                                                           "is cleaned in ranges of that many pages and joined "
                                                           "(default: about eight tasks per worker, at most 64 "
                                                           "pages each)")
    ours, rest = parser.parse_known_args(argv)
    show_json = "--json" in rest

    def said(line: str) -> None:
        if show_json:
            sys.stdout.write(line + "\n")
            sys.stdout.flush()
        record = json.loads(line)
        if record["status"] == "failed":
            page = f" page {record['page']}" if record.get("page") else ""
            sys.stderr.write(f"nyvorn: {record['input']}{page}: {record.get('reason', '')}\n")

    try:
        summary = clean(rest, scheduler=ours.scheduler, workers=ours.workers, files_per_task=ours.files_per_task,
                        pages_per_task=ours.pages_per_task, on_record=said)
    except UsageError as failure:
        sys.stderr.write(f"{failure}\n")
        return 2
    if show_json:
        sys.stdout.write(_record(summary) + "\n")
    elif summary["failed"] or summary["skipped"] or "--quiet" not in rest and "-q" not in rest:
        rate = (summary["done"] + summary["failed"]) / summary["seconds"] if summary["seconds"] else 0.0
        sys.stderr.write(f"{summary['done']} pages done, {summary['failed']} failed, {summary['skipped']} skipped, "
                         f"{summary['done_before']} outputs there before; {summary['files_written']} files written "
                         f"in {summary['seconds']:.2f} s ({rate:.1f} pages/s) by {summary['workers']} workers\n")
    return summary["exit"]


if __name__ == "__main__":
    # Through the package's module, so that the tasks the workers run are nyvorn.cluster's.
    from nyvorn.cluster import main as package_main

    sys.exit(package_main())
