#!/usr/bin/env python3
"""Refuses a co_await anywhere inside a conditional expression in src/ and tools/.

g++ 12 compiles a co_await in the condition or in either branch of `c ? a : b` into code that
frees memory it does not own, whatever surrounds the co_await there: `ok ? co_await f() : x`,
`ok ? std::move(co_await f()) : x`, `ok ? *co_await g() : y`, `c ? 1 : !co_await h()` and
`co_await f() ? a : b` all abort (see docs/architecture.md, "A g++ 12 pitfall"). The compiler
says nothing, so the build runs this before any library compiles.

Comments and literals are left out. Every "?" starts the branches of a conditional; its span
runs back over the condition to the start of the expression (an assignment, a comma, an open
bracket, a statement's head or keyword) and on over both branches to the expression's end. A
co_await in that span is refused; one in the operand of a co_await (`co_await (ok ? f() : g())`),
after a `case` label or in a range-for (`for (auto x : co_await f())`) is not in one.
Prints every place and exits non-zero when there is one.
"""
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SOURCE_SUFFIXES = (".hpp", ".cpp", ".h")
OPENER_OF = {")": "(", "]": "[", "}": "{"}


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


CLOSER_OF = {"(": ")", "[": "]", "{": "}"}
HEADS = ("if", "while", "for", "switch", "catch")
STATEMENT_WORDS = ("return", "co_return", "co_yield", "throw", "else", "do", "case")
TOKEN = re.compile(r"[A-Za-z_][A-Za-z_0-9]*|::|->|[=!<>+\-*/%&|^]=|<<=|>>=|&&|\|\||\S")
ASSIGNMENT = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="}


def tokens(code):
    """(text, offset) of every token; a "?" is always the start of a conditional's branches."""
    return [(m.group(0), m.start()) for m in TOKEN.finditer(code)]


def matching_open(toks, close):
    """The index of the bracket that `toks[close]` closes, or -1."""
    depth = 0
    for i in range(close, -1, -1):
        t = toks[i][0]
        if t in OPENER_OF:
            depth += 1
        elif t in CLOSER_OF:
            depth -= 1
            if depth == 0:
                return i
    return -1


def conditional_span(toks, q):
    """The first and last token index of the conditional expression whose "?" is toks[q].

    Wider rather than narrower: where the operand's end is unclear the span runs on to the
    nearest end of the expression, so a co_await is never missed.
    """
    start = q
    i = q - 1
    while i >= 0:
        t = toks[i][0]
        if t in (")", "]"):
            j = matching_open(toks, i)
            if j < 0:
                break
            if t == ")" and j > 0 and toks[j - 1][0] in HEADS:
                break  # the head of an if, while, for: the statement starts after it
            start = i = j
            i -= 1
            continue
        if t in CLOSER_OF or t in (";", ",", "?", ":", "}") or t in ASSIGNMENT or t in STATEMENT_WORDS:
            break
        start = i
        i -= 1
    depth, open_branches, end = 0, 1, q
    i = q + 1
    while i < len(toks):
        t = toks[i][0]
        if t in CLOSER_OF:
            depth += 1
        elif t in OPENER_OF:
            if depth == 0:
                break
            depth -= 1
        elif depth == 0:
            if t == "?":
                open_branches += 1
            elif t == ":":
                if open_branches == 0:
                    break
                open_branches -= 1
            elif t == ";" or (t == "," and open_branches == 0):
                break
        end = i
        i += 1
    return start, end


def places(code):
    toks = tokens(code)
    found = set()
    for q, (t, _) in enumerate(toks):
        if t != "?":
            continue
        start, end = conditional_span(toks, q)
        for k in range(start, end + 1):
            if toks[k][0] == "co_await":
                found.add(code.count("\n", 0, toks[k][1]) + 1)
    return sorted(found)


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
                    found.append(f"{rel}:{line}: co_await inside a conditional expression, which g++ 12 "
                                 f"miscompiles; name its result first or write an if statement "
                                 f"(docs/architecture.md)")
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
