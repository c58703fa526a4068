#!/usr/bin/env python3
"""Run by the layers tests as "coroutine_waits.py <src folder>". Refuses the two shapes of a coroutine
wait that our compiler and QCoro get wrong:

- QCoro's signal waits with a time-out (qCoro(obj, &Signal, ms), qCoro(obj).waitFor...(ms)): the
  signal resumes through a queued call into the frame, which still runs after the time-out has resumed
  and freed it. SignalWait is the program's own wait for a signal or a deadline.
- A co_await inside a condition, or an awaited expression holding ?:, && or ||: GCC 12 evaluates both
  arms there and can destroy a temporary twice. Such values are computed into locals first.

Each finding is named with its file and line; none found passes."""
import pathlib
import re
import sys

KEYWORDS_WITH_CONDITION = {"if", "while", "for", "switch"}


def blank_out(text):
    """The text with comments, string and character literals turned into blanks (lines kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            # A raw string is not used in src; an escaped quote is skipped.
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + re.sub(r"[^\n]", " ", text[i + 1:j - 1]) + c if j - i >= 2 else text[i:j])
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def line_of(text, pos):
    return text.count("\n", 0, pos) + 1


def operand_end(code, start):
    """Where the awaited expression that begins at start ends: at a ';', ',' or closing bracket of
    the level it started on."""
    depth = 0
    i = start
    while i < len(code):
        c = code[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                return i
            depth -= 1
        elif c in ";," and depth == 0:
            return i
        i += 1
    return i


def awaited_in_condition_or_choice(code, pos):
    """Walks back from a co_await to the start of its statement. Returns what it sits in: a
    condition, a ?: or a && / || chain; None when it stands alone."""
    depth = 0
    i = pos - 1
    while i >= 0:
        c = code[i]
        if c in ")]":
            depth += 1
        elif c in "([":
            if depth == 0:
                if c == "(":
                    m = re.search(r"(\w+)\s*$", code[:i])
                    if m and m.group(1) in KEYWORDS_WITH_CONDITION:
                        return "a condition"
                # An argument of a call: the call itself may sit in a condition, so look further out.
            else:
                depth -= 1
        elif c in ";{}" and depth == 0:
            return None
        elif depth == 0:
            if c == "?":
                return "?:"
            if code.startswith("&&", i - 1) or code.startswith("||", i - 1):
                return "&& or ||"
        i -= 1
    return None


def findings(path):
    text = path.read_text(encoding="utf-8", errors="replace")
    code = blank_out(text)
    found = []
    for m in re.finditer(r"\bqCoro\s*\(", code):
        end = m.end()
        depth = 0
        commas = 0
        while end < len(code) and not (code[end] == ")" and depth == 0):
            if code[end] in "([{":
                depth += 1
            elif code[end] in ")]}":
                depth -= 1
            elif code[end] == "," and depth == 0:
                commas += 1
            end += 1
        after = code[end + 1:end + 200]
        wait = re.match(r"\s*\.\s*(waitFor\w*)\s*\(\s*([^)\s])?", after)
        if commas >= 2:
            found.append((line_of(code, m.start()), "QCoro's signal wait with a time-out: use SignalWait"))
        elif wait and wait.group(2):
            found.append((line_of(code, m.start()), "QCoro's %s with a time-out: use SignalWait" % wait.group(1)))
    for m in re.finditer(r"\bco_await\b", code):
        end = operand_end(code, m.end())
        operand = code[m.end():end]
        if re.search(r"\?|&&|\|\|", operand):
            found.append((line_of(code, m.start()), "?:, && or || inside an awaited expression: compute it first"))
        where = awaited_in_condition_or_choice(code, m.start())
        if where:
            found.append((line_of(code, m.start()), "co_await inside %s: await into a local first" % where))
    return found


def main():
    src = pathlib.Path(sys.argv[1])
    all_found = []
    files = sorted(p for p in src.rglob("*") if p.suffix in (".cpp", ".h"))
    for path in files:
        for line, what in findings(path):
            all_found.append("%s:%d: %s" % (path.relative_to(src), line, what))
    if all_found:
        print("Coroutine waits in a shape that can fail:\n  " + "\n  ".join(all_found))
        return 1
    print("No coroutine wait in a shape that can fail (%d files)" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main())
