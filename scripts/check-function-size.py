#!/usr/bin/env python3
"""Fails on a function of src/ longer than 80 lines, naming each with its length.

A function's length counts its lines from the first line of its signature to its closing brace.
Lambdas and local classes count towards the function they stand in. A function that is long
because it is a table or a switch over a fixed set of cases may stay long when a comment right
above its signature (or on it) says so and why:

    // function-size: table, one row per stored key; splitting it would scatter the rows
    // function-size: switch, one case per error kind the server names

Usage: check-function-size.py [--max LINES] [path ...]   (files or folders; default: src/)
"""

import argparse
import pathlib
import re
import sys

MARKER = re.compile(r"//\s*function-size:\s*(table|switch)\s*,\s*\S")
ACCESS_LABEL = re.compile(r"^\s*(?:(?:public|protected|private)(?:\s+(?:slots|Q_SLOTS))?|signals|"
                          r"Q_SIGNALS|Q_SLOTS)\s*:(?!:)")
BARE_MACRO = re.compile(r"^\s*(?:Q_OBJECT|Q_GADGET|Q_DISABLE_COPY\w*\([^)]*\))\s*")
OPERATOR = re.compile(r"\boperator\s*(?:\(\)|[^\s(]+)")
# A constructor's initialiser list begins after the parameters' closing parenthesis.
INIT_LIST = re.compile(r"\)\s*(?:noexcept\s*)?:(?!:)")


def blank_out(text: str) -> str:
    """The text with comments, string and character literals and preprocessor lines blanked,
    newlines kept, so that braces and line numbers can be read off it."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#" :
            # A directive, with its continuation lines.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        if c == "\n":
            out.append(c)
            i += 1
            line_start = True
            continue
        if c in " \t":
            out.append(c)
            i += 1
            continue
        line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        raw = re.match(r'(?:u8|u|U|L)?R"([^(\s]*)\(', text[i:i + 24])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            close = ")" + raw.group(1) + '"'
            end = text.find(close, i + raw.end())
            end = n if end < 0 else end + len(close)
            out.append('"' + re.sub(r"[^\n]", " ", text[i + 1:end - 1]) + '"')
            i = end
            continue
        if c in "\"'":
            # A digit separator (1'000) is not a character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + (c if j < n else ""))
            i = j + 1
            continue
        out.append(c)
        i += 1
    return "".join(out)


class Function:
    def __init__(self, path, name, first, last, marked):
        self.path, self.name, self.first, self.last, self.marked = path, name, first, last, marked

    @property
    def length(self):
        return self.last - self.first + 1


def name_of(header: str) -> str:
    head = OPERATOR.sub(lambda m: m.group(0).replace(" ", ""), header)
    head = head[:head.find("(")] if "(" in head else head
    words = re.findall(r"[\w:~<>,=!+\-*/%&|^\[\]]+", head)
    return words[-1] if words else "?"


def marked(lines, first, header_lines) -> bool:
    """Whether the comment block right above the signature, or the signature itself, holds the
    marker."""
    for line in lines[first - 1:first - 1 + header_lines]:
        if MARKER.search(line):
            return True
    k = first - 2
    while k >= 0 and lines[k].lstrip().startswith("//"):
        if MARKER.search(lines[k]):
            return True
        k -= 1
    return False


def functions_in(path: pathlib.Path):
    text = path.read_text(encoding="utf-8", errors="replace")
    lines = text.splitlines()
    code = blank_out(text)
    found = []
    # Scopes: "ns" (namespace or file), "class", "func" (a function body), "block" (anything
    # else: an enum, a braced initialiser, a member initialiser of a constructor).
    stack = [("ns", None)]
    header, header_start = [], None
    line = 1
    for i, c in enumerate(code):
        if c == "\n":
            line += 1
        scope = stack[-1][0]
        if scope in ("ns", "class"):
            if c == "{":
                head = "".join(header)
                head = BARE_MACRO.sub("", ACCESS_LABEL.sub("", head))
                kind = classify(head)
                if kind == "init":
                    stack.append(("init", None))
                    header.append(c)
                    continue
                start = header_start if header_start is not None else line
                stack.append((kind, (head.strip(), start)))
                header, header_start = [], None
                continue
            if c == "}":
                closed = stack.pop() if len(stack) > 1 else None
                header, header_start = [], None
                continue
            if c == ";":
                header, header_start = [], None
                continue
            if c == ":" and ACCESS_LABEL.match("".join(header) + ":") and not INIT_LIST.search(
                    "".join(header)):
                header, header_start = [], None
                continue
            if not c.isspace() and header_start is None:
                header_start = line
            header.append(c)
            continue
        if c == "{":
            stack.append(("block", None))
        elif c == "}":
            kind, info = stack.pop()
            if kind == "init":
                header.append(c)
            elif kind == "func":
                head, start = info
                header_lines = head.count("\n") + 1
                found.append(Function(path, name_of(head), start, line,
                                      marked(lines, start, header_lines)))
        elif stack[-1][0] == "init":
            header.append(c)
    return found


def classify(head: str) -> str:
    flat = " ".join(head.split())
    if re.search(r"\b(namespace|extern)\b", flat) and "(" not in flat:
        return "ns"
    if INIT_LIST.search(flat) and re.search(r"[\w>]\s*$", flat):
        return "init"  # a member initialised with braces: the body is still to come
    if "(" in flat:
        before = OPERATOR.sub("operator", flat[:flat.find("(")])
        if "=" not in before and not re.match(r"(enum|class|struct|union)\b", flat):
            return "func"
    if re.search(r"\b(class|struct|union)\b", flat) and not re.search(r"\benum\b", flat) \
            and "=" not in flat:
        return "class"
    return "block"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--max", type=int, default=80)
    parser.add_argument("paths", nargs="*")
    args = parser.parse_args()
    root = pathlib.Path(__file__).resolve().parent.parent
    paths = [pathlib.Path(p) for p in args.paths] or [root / "src"]
    files = []
    for p in paths:
        files += sorted(q for q in p.rglob("*") if q.suffix in (".h", ".cpp")) if p.is_dir() else [p]
    problems = 0
    for f in files:
        for fn in functions_in(f):
            if fn.length > args.max and not fn.marked:
                print(f"{f}:{fn.first}: {fn.name} has {fn.length} lines (at most {args.max}, "
                      f"unless marked '// function-size: table, why' or 'switch, why')")
                problems += 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
