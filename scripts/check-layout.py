#!/usr/bin/env python3
"""Checks the direction of the dependencies between the folders of src/.

Each folder of src/ is one CMake library (declared in its CMakeLists.txt). This fails, naming
every offending line, when
  - the libraries link each other in a cycle, or a folder includes a header of a folder whose
    library it does not link (directly or through others);
  - engine/ includes app/, settings/, dashboard/ or platform/; engine/core includes anything
    outside engine/core;
  - a folder other than app/ includes platform/;
  - platform/ or account/ includes an engine header outside engine/core that is not an interface
    that a class of the including folder implements (": public Name" in one of its files);
  - settings/ or dashboard/ includes app/.

Usage: check-layout.py [repository root]
"""

import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
src = root / "src"
include_re = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
problems = []


def folder_of(path: str) -> str:
    return str(pathlib.PurePosixPath(path).parent)


def under(folder: str, top: str) -> bool:
    return folder == top or folder.startswith(top + "/")


# Libraries: the folder of each add_library() and what its target_link_libraries() name.
library_of = {}  # folder -> target
links = {}  # target -> set of targets
for cmake in sorted(src.rglob("CMakeLists.txt")):
    folder = str(cmake.parent.relative_to(src))
    text = re.sub(r"#.*", "", cmake.read_text())
    for target in re.findall(r"add_library\(\s*(\w+)", text):
        library_of.setdefault(folder, target)
        links.setdefault(target, set())
    for target, args in re.findall(r"target_link_libraries\(\s*(\w+)([^)]*)\)", text):
        links.setdefault(target, set()).update(re.findall(r"\btarvel_\w+", args))
libraries = set(library_of.values())
for target in links:
    links[target] &= libraries


def reachable(start: str) -> set:
    seen, todo = set(), [start]
    while todo:
        for nxt in links.get(todo.pop(), ()):
            if nxt not in seen:
                seen.add(nxt)
                todo.append(nxt)
    return seen


for target in sorted(links):
    if target in reachable(target):
        problems.append(f"CMake: {target} links itself through a cycle")

# Includes.
def folder_text(folder: str) -> str:
    return "".join(p.read_text() for p in (src / folder).iterdir() if p.suffix in (".h", ".cpp"))


for path in sorted(p for p in src.rglob("*") if p.suffix in (".h", ".cpp")):
    rel = str(path.relative_to(src))
    folder = folder_of(rel)
    text = path.read_text()
    for number, line in enumerate(text.splitlines(), 1):
        match = include_re.match(line)
        if not match or "/" not in match.group(1):
            continue
        header = match.group(1)
        target = folder_of(header)
        where = f"src/{rel}:{number}: includes {header}:"
        if not (src / header).exists():
            continue  # a header of a library outside src/
        if under(folder, "engine"):
            for top in ("app", "settings", "dashboard", "platform"):
                if under(target, top):
                    problems.append(f"{where} engine/ must not use {top}/")
            if folder == "engine/core" and target != "engine/core":
                problems.append(f"{where} engine/core uses nothing outside itself")
        if under(target, "platform") and not under(folder, "platform") and not under(folder, "app"):
            problems.append(f"{where} only app/ knows the platform implementations")
        if (under(folder, "platform") or under(folder, "account")) and under(target, "engine") \
                and target != "engine/core":
            name = pathlib.PurePosixPath(header).stem
            if not re.search(r"public\s+" + re.escape(name) + r"\b", folder_text(folder)):
                problems.append(f"{where} {folder}/ may use only engine/core and the engine "
                                f"interfaces it implements")
        if (under(folder, "settings") or under(folder, "dashboard")) and under(target, "app"):
            problems.append(f"{where} windows must not use app/")
        own, theirs = library_of.get(folder), library_of.get(target)
        if own and theirs and own != theirs and theirs not in reachable(own):
            problems.append(f"{where} {own} does not link {theirs}")

for problem in problems:
    print(problem)
sys.exit(1 if problems else 0)
