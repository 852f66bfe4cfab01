#!/usr/bin/env python3
"""Writes the sample dataset: a small meandering river with an oxbow lake, as a river mask and a
centerline raster (.raw bytes with their .txt descriptors) in images/sample/, and the answers to
talvane3's dialogs in samples/sample.answers.

The centerline is one chain of pixels from its lower end at the left edge to its upper end at the
right edge, thin enough that the centerline walk follows it whole; the script checks that by
walking it the same way before it writes anything.
"""

import math
import pathlib
import sys

LINES, COLUMNS = 30, 50
PIXEL_SIZE = 10
LOWER_ALTITUDE_M, UPPER_ALTITUDE_M = 101.25, 103.6
DIRECTORY, MASK, CENTERLINE, RESULT = "sample", "river_mask", "river_centerline", "river"

# Clockwise from the upper left: the walk's scan order.
NEIGHBOURS = [(-1, -1), (-1, 0), (-1, 1), (0, 1), (1, 1), (1, 0), (1, -1), (0, -1)]


def meander_line(column):
    """The river's middle line, as a real line number, at a column."""
    return 15.0 + 8.0 * math.sin(column / 7.5) + 2.0 * math.sin(column / 3.1 + 1.0)


def centerline_chain():
    """8-connected pixels along the middle line from the left edge to the right edge."""
    chain = []
    for j in range(COLUMNS):
        i = round(meander_line(j))
        if chain:
            last_i = chain[-1][0]
            # Climb or descend in the column before this one, so consecutive pixels touch.
            while abs(i - last_i) > 1:
                last_i += 1 if i > last_i else -1
                chain.append((last_i, j - 1))
        chain.append((i, j))
    # A pixel whose two chain neighbours touch each other is a staircase corner that the walk
    # would cut across and never come back for: drop it.
    thinned = True
    while thinned:
        thinned = False
        for k in range(1, len(chain) - 1):
            (a, b), (c, d) = chain[k - 1], chain[k + 1]
            if max(abs(a - c), abs(b - d)) <= 1:
                del chain[k]
                thinned = True
                break
    return chain


def walk(centerline, start):
    """The centerline walk: from each point the last centerline neighbour in scan order."""
    marked = {start}
    path = [start]
    count = sum(row.count(1) for row in centerline)
    while len(path) < count:
        i, j = path[-1]
        chosen = None
        for di, dj in NEIGHBOURS:
            ni, nj = i + di, j + dj
            if 0 <= ni < LINES and 0 <= nj < COLUMNS and centerline[ni][nj] == 1 and (ni, nj) not in marked:
                chosen = (ni, nj)
        if chosen is None:
            break
        marked.add(chosen)
        path.append(chosen)
    return path


def river_mask(chain):
    """River pixels: within a width that swells in the bends, plus a cut-off oxbow lake."""
    mask = [[0] * COLUMNS for _ in range(LINES)]
    for i in range(LINES):
        for j in range(COLUMNS):
            nearest = min(math.hypot(i - ci, j - cj) for ci, cj in chain)
            half_width = 2.2 + 0.8 * abs(math.sin(j / 7.5))
            if nearest <= half_width:
                mask[i][j] = 1
    lake_i, lake_j = 25, 37
    for i in range(LINES):
        for j in range(COLUMNS):
            if ((i - lake_i) / 1.6) ** 2 + ((j - lake_j) / 4.0) ** 2 <= 1.0:
                if all(math.hypot(i - ci, j - cj) > 5.0 for ci, cj in chain):
                    mask[i][j] = 1
    return mask


def write_raster(directory, name, raster):
    (directory / f"{name}.raw").write_bytes(bytes(v for row in raster for v in row))
    (directory / f"{name}.txt").write_text(f"{LINES}\n{COLUMNS}\n1\n0\n255\n{PIXEL_SIZE}\n")


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    chain = centerline_chain()
    if any(not (0 <= i < LINES) for i, _ in chain):
        sys.exit("make_sample: the middle line leaves the raster")
    centerline = [[0] * COLUMNS for _ in range(LINES)]
    for i, j in chain:
        centerline[i][j] = 1
    lower, upper = chain[0], chain[-1]
    path = walk(centerline, lower)
    if path != chain:
        sys.exit(f"make_sample: the walk follows {len(path)} of the {len(chain)} centerline pixels")

    directory = root / "images" / DIRECTORY
    directory.mkdir(parents=True, exist_ok=True)
    write_raster(directory, MASK, river_mask(chain))
    write_raster(directory, CENTERLINE, centerline)
    answers = [DIRECTORY, MASK, CENTERLINE, RESULT,
               str(lower[0]), str(lower[1]), str(LOWER_ALTITUDE_M),
               str(upper[0]), str(upper[1]), str(UPPER_ALTITUDE_M)]
    (root / "samples").mkdir(exist_ok=True)
    (root / "samples" / "sample.answers").write_text("\n".join(answers) + "\n")
    print(f"images/{DIRECTORY}: {LINES} x {COLUMNS}, centerline of {len(chain)} pixels "
          f"from {lower} to {upper}")


if __name__ == "__main__":
    main()
