#!/usr/bin/env python3
"""Refuses a co_await in a branch of a conditional expression in src/ and tools/.

g++ 12 compiles `ok ? co_await f() : x` and `ok ? x : co_await f()` into code that frees memory it
does not own: the process aborts when the branch runs (see docs/architecture.md, "A g++ 12
pitfall"). The compiler says nothing, so the build runs this before any library compiles.

Comments and literals are left out. A "?" before co_await (opening parentheses between them
allowed) is always such a branch; a ":" before co_await is one when a "?" stands before it in
the same expression, so `case 1: co_await f();` and `for (auto x : co_await f())` pass.
Prints every place and exits non-zero when there is one.
"""
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SOURCE_SUFFIXES = (".hpp", ".cpp", ".h")
BRANCH = re.compile(r"(\?|(?<!:):(?!:))[\s(]*co_await\b")
OPENING = {")": "(", "]": "[", "}": "{"}


def code_only(text):
    """The text with comments and string and character literals blanked (newlines kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
        elif c == "R" and text.startswith('"', i + 1) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^()\\\s]{0,16})\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            close = text.find(")" + m.group(1) + '"', i + m.end())
            end = n if close < 0 else close + len(m.group(1)) + 2
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # a digit separator: 1'000
                out.append(c)
                i += 1
                continue
            end = i + 1
            while end < n and text[end] != c and text[end] != "\n":
                end += 2 if text[end] == "\\" else 1
            end = min(end + 1, n)
        else:
            out.append(c)
            i += 1
            continue
        out.append("".join(ch if ch == "\n" else " " for ch in text[i:end]))
        i = end
    return "".join(out)


def after_question(code, at):
    """Whether a "?" stands before `at` in the same expression (balanced brackets skipped)."""
    closers = []
    i = at - 1
    while i >= 0:
        c = code[i]
        if c in OPENING:
            closers.append(c)
        elif c in "([{":
            if not closers:
                return False
            closers.pop()
        elif not closers:
            if c == ";":
                return False
            if c == "?":
                return True
        i -= 1
    return False


def places(code):
    for m in BRANCH.finditer(code):
        if m.group(1) == "?" or after_question(code, m.start()):
            yield code.count("\n", 0, m.start()) + 1


def main(argv):
    quiet = "--quiet" in argv
    found, checked = [], 0
    for top in ("src", "tools"):
        for folder, _, files in os.walk(os.path.join(ROOT, top)):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, ROOT).replace(os.sep, "/")
                checked += 1
                with open(path, encoding="utf-8", errors="replace") as f:
                    code = code_only(f.read())
                for line in places(code):
                    found.append(f"{rel}:{line}: co_await in a branch of a conditional expression, which g++ 12 "
                                 f"miscompiles; write an if statement (docs/architecture.md)")
    for line in found:
        print(line)
    if found:
        print(f"co_await rule: {len(found)} place(s) break it")
        return 1
    if not quiet:
        print(f"co_await rule: {checked} files keep it")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
