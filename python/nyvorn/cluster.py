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

A batch survives what a cluster does to it:

- A file whose output exists is not worked on again: without ``--force``, outputs that exist are
  skipped (so a stopped run started again does only what is missing); a task run again after its
  worker was lost skips the outputs its first attempt finished (an output whose file changed since
  the run was planned was written by this run), so no output is written twice.
- A page that fails is reported with its reason, and the other files go on.
- An output appears under its name only when it is whole; the temporary files that workers of the
  client's machine left when they died are removed at the end of the run, and those of other
  machines by the next run there that writes into their folder.
"""

from __future__ import annotations

import argparse
import json
import os
import re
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

# The page layer's temporary names: ".nyvorn-<process>-<number>-<machine>.partial" beside the output.
_TEMPORARY = re.compile(r"^\.nyvorn-(\d+)-\d+-(.*)\.partial$")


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
        args = list(options) + own + ["--json", "--quiet", "--", source, output]
        code, text, messages = _nyvorn.run_command(COMMAND, args)
        lines = [line for line in text.decode("utf-8", "surrogateescape").splitlines()
                 if line.startswith('{"type":"page"')]
        if not lines:
            reason = messages.strip().replace("nyvorn: ", "", 1) or f"nyvorn clean ended with {code}"
            lines = [_page_record(unit, "failed", False, reason=reason)]
        results.append((index, lines, code == 0 and all(json.loads(line)["written"] for line in lines)))
    return results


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
        for name in ("--detect-only", "--help"):
            if name in names:
                raise UsageError(f"nyvorn: clean: {name} is not for a cluster run; use nyvorn clean")
        if len(files) < 2:
            raise UsageError("nyvorn: clean: an output folder is needed after the inputs")
        inputs, output = files[:-1], files[-1]
        if "-" in files:
            raise UsageError("nyvorn: clean: a cluster run reads and writes files, not - (standard input or output)")
        self.force = "--force" in names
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
        self.options = [w for option_names, words in given if not set(option_names) & set(own_options)
                        for w in words]
        if "--jobs" not in names:
            self.options += ["--jobs", "1"]  # a worker is one process of one thread
        self.units: List[Unit] = []
        for index, (source, target) in enumerate(pairs):
            own: List[str] = []
            if counter is not None:
                own += ["--counter-start", str(counter)]
                counter += max(1, _nyvorn.count_pages(source))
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


def _tasks(units: List[Unit], per_task: int) -> List[List[Unit]]:
    return [units[i:i + per_task] for i in range(0, len(units), per_task)]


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
    died in the middle of a file; a live process's files are another run's."""
    host = _host()
    for folder in {os.path.dirname(output) or "." for _, _, output, _, _ in units}:
        try:
            entries = os.listdir(folder)
        except OSError:
            continue
        for entry in entries:
            match = _TEMPORARY.match(entry)
            if match and match.group(2) == host and _ended(int(match.group(1))):
                try:
                    os.remove(os.path.join(folder, entry))
                except OSError:
                    pass


def clean(args: Sequence[str], *, scheduler: Optional[str] = None, client: Any = None,
          workers: Optional[int] = None, files_per_task: Optional[int] = None,
          on_record: Optional[Callable[[str], None]] = None) -> Dict[str, Any]:
    """Cleans the batch that ``nyvorn clean ARGS`` names on a Dask cluster and returns the summary
    record (a dict, the fields of ``nyvorn clean --json``'s summary and ``workers``, ``tasks``,
    ``done_before``).

    The cluster is ``client`` (a ``distributed.Client``), else the scheduler at ``scheduler``
    ("tcp://host:8786"), else a local cluster of ``workers`` processes (default: one per core) on
    127.0.0.1, closed at the end. ``files_per_task`` input files go into one task (default: enough
    tasks for about eight per worker, at most 64 files each). ``on_record`` receives each page's
    JSON record (a line of text) as its task finishes. Raises ``UsageError`` for arguments that make
    no batch."""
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
    threads = 0
    try:
        threads = sum(w.get("nthreads", 1) for w in client.scheduler_info()["workers"].values()) or 1
        per_task = files_per_task or max(1, min(64, -(-len(todo) // (threads * 8))))
        tasks = _tasks(todo, per_task)
        futures = {client.submit(_clean_units, plan.options, task, pure=False): task for task in tasks}
        try:
            for future in as_completed(futures):
                task = futures.pop(future)
                try:
                    results = future.result()
                except Exception as failure:  # the task itself failed: its worker died too often, ...
                    reason = f"its task failed on the cluster: {type(failure).__name__}: {failure}"
                    results = [(u[0], [_page_record(u, "failed", False, reason=reason)], False) for u in task]
                for _, lines, written in results:
                    counts["files_written"] += int(written)
                    for line in lines:
                        report(line)
        except KeyboardInterrupt:
            interrupted = True
            client.cancel(list(futures))
            for task in futures.values():
                for unit in task:
                    report(_page_record(unit, "skipped", False, reason="interrupted"))
    finally:
        if not plan.dry_run:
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
            "seconds": round(seconds, 3), "exit": code, "workers": threads, "tasks": len(tasks)}


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog="python3 -m nyvorn.cluster", allow_abbrev=False,
        usage="%(prog)s [--scheduler ADDRESS] [--workers N] [--files-per-task N] [nyvorn clean's arguments]",
        description="nyvorn clean on a Dask cluster: every other argument is nyvorn clean's "
                    "(options, inputs, then the output folder); see nyvorn clean --help.")
    parser.add_argument("--scheduler", help="the Dask scheduler's address (tcp://HOST:8786); without it a "
                                            "local cluster of worker processes on 127.0.0.1")
    parser.add_argument("--workers", type=int, help="worker processes of the local cluster (default: one per core)")
    parser.add_argument("--files-per-task", type=int, help="input files in one task (default: about eight "
                                                           "tasks per worker, at most 64 files each)")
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
                        on_record=said)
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
