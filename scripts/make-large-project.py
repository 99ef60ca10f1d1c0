#!/usr/bin/env python3
"""Writes the raw data of a project at the size limits, to measure memory.

    scripts/make-large-project.py DIR [--actors 900] [--waves 99] [--dyadic 10]

DIR receives large.IN with its network files and changing dyadic covariate
files. Only a few distinct data files are written; the other names are
symbolic links to them, so the project costs some megabytes of disk (the
internal files that tavro01 writes from it are much larger: about 10 GB at
the limits). Then run, for instance:

    cd DIR && /usr/bin/time -v tavro01 large

With --panel, DIR receives instead panel.IN: a network of --actors actors
observed at two waves at a fixed degree (about 3 out-ties per actor, and
about 3.5 tie changes per actor between the waves, half of them new ties),
so that the cost of estimating its model shows how it grows with the
actors:

    scripts/make-large-project.py DIR --panel --actors 400
"""
import argparse
import os
import random


def write_network(path, n, rng, density):
    with open(path, "w") as f:
        for i in range(n):
            row = ["1" if i != j and rng.random() < density else "0" for j in range(n)]
            f.write(" ".join(row) + "\n")


def write_dyadic(path, n, rng):
    with open(path, "w") as f:
        for _ in range(n):
            f.write(" ".join(str(rng.randrange(0, 256)) for _ in range(n)) + "\n")


def write_panel(n, rng, out_ties=3.0, changes=3.5):
    """Two waves at a fixed degree; every tie drawn with the same seed."""
    ties = set()
    while len(ties) < round(out_ties * n):
        i, j = rng.randrange(n), rng.randrange(n)
        if i != j:
            ties.add((i, j))
    second = set(ties)
    removed = sorted(ties)
    rng.shuffle(removed)
    for tie in removed[: round(changes * n / 2)]:
        second.discard(tie)
    added = 0
    while added < round(changes * n / 2):
        i, j = rng.randrange(n), rng.randrange(n)
        if i != j and (i, j) not in ties and (i, j) not in second:
            second.add((i, j))
            added += 1
    for wave, network in ((1, ties), (2, second)):
        with open(f"panel{wave}.dat", "w") as f:
            for i in range(n):
                f.write(" ".join("1" if (i, j) in network else "0" for j in range(n)) + "\n")
    lines = ["@1 [General information]"]
    lines += [str(c) for c in [2, n, 1, 0, 0, 0, 0, 0, 0]]
    lines.append("@2 [Network files]")
    for wave in (1, 2):
        lines += [f"panel{wave}.dat", "1", ""]
    lines.append("friendship")
    with open("panel.IN", "w") as f:
        f.write("\r\n".join(lines) + "\r\n")


def link(target, name):
    if os.path.lexists(name):
        os.remove(name)
    os.symlink(target, name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--actors", type=int, default=900)
    parser.add_argument("--waves", type=int, default=99)
    parser.add_argument("--dyadic", type=int, default=10)
    parser.add_argument("--distinct", type=int, default=3, help="distinct files of each kind")
    parser.add_argument("--panel", action="store_true", help="two waves at a fixed degree instead")
    args = parser.parse_args()
    n, M, Zc = args.actors, args.waves, args.dyadic
    os.makedirs(args.dir, exist_ok=True)
    os.chdir(args.dir)
    rng = random.Random(20261212)
    if args.panel:
        write_panel(n, rng)
        return

    distinct = max(1, args.distinct)
    for d in range(distinct):
        write_network(f"net-base{d}.dat", n, rng, 0.01)
        write_dyadic(f"dyad-base{d}.dat", n, rng)

    lines = ["@1 [General information]"]
    counts = [M, n, 1, 0, 0, 0, 0, Zc, 0]
    lines += [str(c) for c in counts]
    lines.append("@2 [Network files]")
    for m in range(1, M + 1):
        name = f"net{m}.dat"
        link(f"net-base{(m - 1) % distinct}.dat", name)
        lines += [name, "1", ""]
    lines.append("friendship")
    if Zc > 0:
        lines.append("@7 [Exogenous changing dyadic covariates]")
        for k in range(1, Zc + 1):
            for p in range(1, M):
                name = f"dyad{k}-{p}.dat"
                link(f"dyad-base{(k + p) % distinct}.dat", name)
                lines += [name, "", "-1"]
            lines.append(f"dyad{k}")
    with open("large.IN", "w") as f:
        f.write("\r\n".join(lines) + "\r\n")


if __name__ == "__main__":
    main()
