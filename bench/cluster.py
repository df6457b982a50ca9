#!/usr/bin/python3
"""Pages per second of nyvorn.cluster on a local cluster of 1, 2, 4 and 8 worker processes beside
`nyvorn clean --jobs` with as many threads, on the same pages (copies of the standard page, BMP
in, group 4 TIFF out), measured in turns in one run: each round times every configuration once,
and the table gives the medians and the ratios.

Usage: bench/cluster.py [build dir] [--pages 512] [--rounds 3] [--workers 1,2,4,8]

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
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    sys.path.insert(0, os.path.join(build, "python"))
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [os.path.join(build, "python"),
                                                             os.environ.get("PYTHONPATH")]))

    import distributed

    import nyvorn.cluster

    counts = [int(n) for n in options.workers.split(",")]
    work = tempfile.mkdtemp(prefix="nyvorn-bench-cluster-")
    try:
        pages = os.path.join(work, "in")
        os.mkdir(pages)
        subprocess.run([os.path.join(build, "bin", "make_page"), os.path.join(work, "page.bmp")], check=True,
                       stdout=subprocess.DEVNULL)
        for i in range(options.pages):
            os.link(os.path.join(work, "page.bmp"), os.path.join(pages, f"p{i:04}.bmp"))
        args = ["-q", "--format", "tif"]

        def fresh(name):
            out = os.path.join(work, name)
            shutil.rmtree(out, ignore_errors=True)
            return out

        def time_tool(jobs):
            out = fresh("tool")
            start = time.monotonic()
            subprocess.run([os.path.join(build, "bin", "nyvorn"), "clean", *args, "--jobs", str(jobs), "-r", pages, out],
                           check=True)
            return time.monotonic() - start

        clusters = {}
        for n in counts:
            pool = distributed.LocalCluster(n_workers=n, threads_per_worker=1, processes=True, host="127.0.0.1",
                                            dashboard_address="127.0.0.1:0", silence_logs=50)
            client = distributed.Client(pool)
            client.run(lambda: __import__("nyvorn.cluster"))
            clusters[n] = (pool, client)

        def time_cluster(n):
            out = fresh("cluster")
            summary = nyvorn.cluster.clean(args + ["-r", pages, out], client=clusters[n][1])
            assert summary["done"] == options.pages, summary
            return summary["seconds"]

        times = {(kind, n): [] for n in counts for kind in ("tool", "cluster")}
        for round in range(options.rounds):
            for n in counts:
                # Each goes first in every other round, so that neither always follows the other.
                pair = [("tool", time_tool), ("cluster", time_cluster)]
                for kind, run in pair if round % 2 == 0 else pair[::-1]:
                    times[(kind, n)].append(run(n))
        for pool, client in clusters.values():
            client.close()
            pool.close()

        rate = {key: options.pages / statistics.median(t) for key, t in times.items()}
        print(f"{options.pages} pages (standard page, BMP -> group 4 TIFF), medians of {options.rounds} rounds")
        print(f"{'workers/jobs':>12} {'nyvorn clean':>14} {'nyvorn.cluster':>16} {'cluster/tool':>13} "
              f"{'tool scaling':>13} {'cluster scaling':>16}")
        for n in counts:
            tool, spread = rate[("tool", n)], rate[("cluster", n)]
            print(f"{n:>12} {tool:>10.1f} p/s {spread:>12.1f} p/s {spread / tool:>13.2f} "
                  f"{tool / rate[('tool', counts[0])]:>12.2f}x {spread / rate[('cluster', counts[0])]:>15.2f}x")
        print("pages/s of each round (tool | cluster):")
        for n in counts:
            print(f"{n:>12}  " + " ".join(f"{options.pages / t:.0f}" for t in times[("tool", n)]) + "  |  " +
                  " ".join(f"{options.pages / t:.0f}" for t in times[("cluster", n)]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


# The workers are started by spawning: they import this file, and only the script itself runs it.
if __name__ == "__main__":
    main()
