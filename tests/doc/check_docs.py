#!/usr/bin/env python3
"""Checks MoxPad's documentation texts.

  check_docs.py MOX DOC-FOLDER

- every line is at most 79 characters, with no tab and no trailing blank;
- each text starts with its title line and a line of "-" of the same length;
- the standard page has an entry (a usage line indented five spaces that starts with the
  function's name) for each of the 56 standard functions, in registration order;
- the MoxPad page has an entry for each of MoxPad's 22 functions;
- every example on the syntax and standard pages runs in a fresh mox with the output it
  claims. An example block follows a line that ends in "Example:" or "Examples:"; its
  lines are indented at least five spaces; lines starting "-> " (after the indentation)
  are the output expected from the code lines before them (in order), "-> MOX Error: ..."
  an error that ends the example; a blank line ends the block. Examples on the MoxPad page
  need MoxPad to run and are not run here. Lines of example blocks are no usage lines.
"""
import re
import subprocess
import sys

STANDARD = ("reflect func rename unusedname quote set local write print eval topeval upeval "
            "downeval enveval jaileval count index indexof filter list append slice subst "
            "concat foreach return result expr inc dec read store if while for char charat "
            "codeat substr strpos length trim ltrim rtrim strcmp streq repstr split try error "
            "exit source lmap rand catcher watch").split()
MOXPAD = ("clear width height color cga rgb red green blue canvas line rect box oval disc "
          "text beep process confirm message on timer").split()
PAGES = [("syntax.txt", "MOX Syntax"), ("standard.txt", "Standard MOX functions"),
         ("moxpad.txt", "MoxPad Specific functions")]


def example_lines(lines):
    """The indexes of the lines that belong to example blocks."""
    inside = set()
    for start, code, expected in examples(lines):
        i = start - 1
        while i < len(lines) and lines[i].strip() and lines[i].startswith("     "):
            inside.add(i)
            i += 1
    return inside


def examples(lines):
    """Yields (first line number, code lines, expected output lines)."""
    i = 0
    while i < len(lines):
        if re.search(r"Examples?:\s*$", lines[i]):
            start, code, expected = i + 2, [], []
            i += 1
            while i < len(lines) and lines[i].strip() and lines[i].startswith("     "):
                text = lines[i].strip()
                if text.startswith("-> "):
                    expected.append(text[3:])
                elif text == "->":
                    expected.append("")
                else:
                    code.append(lines[i][5:])
                i += 1
            if code:
                yield start, code, expected
        i += 1


def run_example(mox, code, expected):
    done = subprocess.run([mox, "-"], input="\n".join(code).encode(), capture_output=True,
                          timeout=30)
    got = done.stdout.decode(errors="replace").split("\n")
    if got and got[-1] == "":
        got.pop()
    got += [line for line in done.stderr.decode(errors="replace").split("\n") if line]
    return got == expected, got


def main():
    mox, folder = sys.argv[1], sys.argv[2]
    problems = []
    for name, title in PAGES:
        with open(f"{folder}/{name}", encoding="utf-8") as handle:
            lines = handle.read().split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        if lines[:2] != [title, "-" * len(title)]:
            problems.append(f"{name}:1: must start with '{title}' underlined with '-'")
        for number, line in enumerate(lines, 1):
            if len(line) > 79:
                problems.append(f"{name}:{number}: {len(line)} characters")
            if "\t" in line or line != line.rstrip():
                problems.append(f"{name}:{number}: tab or trailing blank")
        inside = example_lines(lines)
        usage = [re.match(r"     (\S+)", line).group(1) for i, line in enumerate(lines)
                 if re.match(r"     \S", line) and i not in inside]
        if name == "standard.txt":
            order = [word for word in usage if word in STANDARD]
            firsts = list(dict.fromkeys(order))
            if firsts != STANDARD:
                missing = [f for f in STANDARD if f not in firsts]
                problems.append(f"{name}: entries out of order or missing: {missing or firsts}")
        if name == "moxpad.txt":
            missing = [f for f in MOXPAD if f not in usage]
            if missing:
                problems.append(f"{name}: no entry for {missing}")
        for start, code, expected in examples(lines):
            if name == "moxpad.txt":
                continue
            ok, got = run_example(mox, code, expected)
            if not ok:
                problems.append(f"{name}:{start}: example gives {got}, the text says {expected}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
