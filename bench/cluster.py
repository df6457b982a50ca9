#!/usr/bin/python3
"""Pages per second of nyvorn.cluster on a local cluster of 1, 2, 4 and 8 worker processes beside
`nyvorn clean --jobs` with as many threads, on the same pages (copies of the standard page, group 4
TIFF out) in two shapes: as many one-page BMP files ("files"), and one multi-page TIFF file of
them all ("one file", which the cluster cleans in page ranges and joins). Measured in turns in one
run: each round times every configuration once, and the tables give the medians and the ratios.
The machine's load (uptime) is printed before and after.

Usage: bench/cluster.py [build dir] [--pages 512] [--rounds 3] [--workers 1,2,4,8] [--cases files,file]

A cluster is started before its clock (a deployed cluster outlives its batches) and its workers
have imported the package; the clock covers what a user waits for: planning, the tasks, the
records."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build/linux")
    parser.add_argument("--pages", type=int, default=512)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--workers", default="1,2,4,8")
    parser.add_argument("--cases", default="files,file")
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    sys.path.insert(0, os.path.join(build, "python"))
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [os.path.join(build, "python"),
                                                             os.environ.get("PYTHONPATH")]))

    import distributed

    import nyvorn.cluster

    counts = [int(n) for n in options.workers.split(",")]
    cases = options.cases.split(",")
    print("load before:", subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip())
    work = tempfile.mkdtemp(prefix="nyvorn-bench-cluster-")
    try:
        pages = os.path.join(work, "in")
        os.mkdir(pages)
        subprocess.run([os.path.join(build, "bin", "make_page"), os.path.join(work, "page.bmp")], check=True,
                       stdout=subprocess.DEVNULL)
        for i in range(options.pages):
            os.link(os.path.join(work, "page.bmp"), os.path.join(pages, f"p{i:04}.bmp"))
        long = os.path.join(work, "long.tif")
        if "file" in cases:
            subprocess.run([os.path.join(build, "bin", "nyvorn"), "convert", "-q", "-r", pages, long], check=True)
        args = ["-q", "--format", "tif"]
        # What each case cleans: the inputs and the output, for the tool and the cluster alike.
        shapes = {"files": lambda out: ["-r", pages, out],
                  "file": lambda out: [long, os.path.join(out, "long.tif")]}

        def fresh(name):
            out = os.path.join(work, name)
            shutil.rmtree(out, ignore_errors=True)
            return out

        def time_tool(case, jobs):
            out = fresh("tool")
            os.mkdir(out)
            start = time.monotonic()
            subprocess.run([os.path.join(build, "bin", "nyvorn"), "clean", *args, "--jobs", str(jobs), *shapes[case](out)],
                           check=True)
            return time.monotonic() - start

        clusters = {}
        for n in counts:
            pool = distributed.LocalCluster(n_workers=n, threads_per_worker=1, processes=True, host="127.0.0.1",
                                            dashboard_address="127.0.0.1:0", silence_logs=50)
            client = distributed.Client(pool)
            client.run(lambda: __import__("nyvorn.cluster"))
            clusters[n] = (pool, client)

        def time_cluster(case, n):
            out = fresh("cluster")
            os.mkdir(out)
            summary = nyvorn.cluster.clean(args + shapes[case](out), client=clusters[n][1])
            assert summary["done"] == options.pages and summary["files_written"], summary
            return summary["seconds"]

        times = {(case, kind, n): [] for case in cases for n in counts for kind in ("tool", "cluster")}
        for round in range(options.rounds):
            for case in cases:
                for n in counts:
                    # Each goes first in every other round, so that neither always follows the other.
                    pair = [("tool", time_tool), ("cluster", time_cluster)]
                    for kind, run in pair if round % 2 == 0 else pair[::-1]:
                        times[(case, kind, n)].append(run(case, n))
        for pool, client in clusters.values():
            client.close()
            pool.close()

        rate = {key: options.pages / statistics.median(t) for key, t in times.items()}
        names = {"files": f"{options.pages} one-page BMP files", "file": f"one TIFF file of {options.pages} pages"}
        for case in cases:
            print(f"\n{names[case]} (standard page -> group 4 TIFF), medians of {options.rounds} rounds")
            print(f"{'workers/jobs':>12} {'nyvorn clean':>14} {'nyvorn.cluster':>16} {'cluster/tool':>13} "
                  f"{'tool scaling':>13} {'cluster scaling':>16}")
            for n in counts:
                tool, spread = rate[(case, "tool", n)], rate[(case, "cluster", n)]
                print(f"{n:>12} {tool:>10.1f} p/s {spread:>12.1f} p/s {spread / tool:>13.2f} "
                      f"{tool / rate[(case, 'tool', counts[0])]:>12.2f}x "
                      f"{spread / rate[(case, 'cluster', counts[0])]:>15.2f}x")
            print("pages/s of each round (tool | cluster):")
            for n in counts:
                print(f"{n:>12}  " + " ".join(f"{options.pages / t:.0f}" for t in times[(case, "tool", n)]) + "  |  " +
                      " ".join(f"{options.pages / t:.0f}" for t in times[(case, "cluster", n)]))
        print("\nload after:", subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip())
    finally:
        shutil.rmtree(work, ignore_errors=True)


# The workers are started by spawning: they import this file, and only the script itself runs it.
if __name__ == "__main__":
    main()
