"""The slotlog command's folders call only downward: each file includes only
files of its own folder or of the folders below it in LAYERS, and no file
(a header with its source file) reaches itself again through its includes.

    layering_test.py TOOL_FOLDER

Files directly in TOOL_FOLDER (main.cpp, command.h) stand above every folder.
A new folder goes into LAYERS where it belongs; this test fails until it is.
"""
import os
import re
import sys

# From the top down: the program and the subcommands, the command's own
# documentation, the trace and the report, what tail delivers, the forms of
# output, reading and choosing entries, shown texts, the seam to the system.
LAYERS = ["", "commands", "manual", "views", "ship", "output", "input", "text", "system"]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCES = (".h", ".cpp", ".inc")


def folder_of(path):
    return path.split("/")[0] if "/" in path else ""


def unit_of(path):
    """A header and its source file are one unit: the path without suffix."""
    return os.path.splitext(path)[0]


def main(root):
    files = []
    for folder, _, names in os.walk(root):
        for name in names:
            if name.endswith(SOURCES):
                files.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    known = set(files)
    problems = []
    edges = {}
    for path in sorted(files):
        folder = folder_of(path)
        if folder not in LAYERS:
            problems.append("%s: the folder %r has no place in LAYERS" % (path, folder))
            continue
        with open(os.path.join(root, path), encoding="utf-8") as source:
            included = INCLUDE.findall(source.read())
        for target in included:
            if target not in known:
                continue  # the library's own headers, generated ones
            target_folder = folder_of(target)
            if target_folder not in LAYERS:
                continue  # said above, for the target itself
            if LAYERS.index(target_folder) < LAYERS.index(folder):
                problems.append("%s includes %s: %s stands above %s" %
                                (path, target, target_folder or "the command's root", folder))
            if unit_of(target) != unit_of(path):
                edges.setdefault(unit_of(path), set()).add(unit_of(target))

    # Circles among the units: a depth-first walk that meets a unit still on
    # its path.
    state = {}
    circles = []

    def walk(unit, path):
        state[unit] = "open"
        for target in sorted(edges.get(unit, ())):
            if state.get(target) == "open":
                circles.append(path[path.index(target):] + [target])
            elif target not in state:
                walk(target, path + [target])
        state[unit] = "done"

    for unit in sorted(edges):
        if unit not in state:
            walk(unit, [unit])
    for circle in circles:
        problems.append("circle: " + " -> ".join(circle))

    for problem in problems:
        print(problem)
    if problems:
        print("%d problems" % len(problems))
        return 1
    print("%d files in %d folders call only downward, no circle" %
          (len(files), len({folder_of(f) for f in files})))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
