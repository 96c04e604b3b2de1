#!/usr/bin/env python3
"""Runs one .mox test file through mox and checks the expectations it carries.

Markers (a blank must come before the "#" so MOX reads it as a comment):
  # expect: TEXT          the next line of standard output is TEXT
  ## expect: TEXT ##      the same, for TEXT containing ";" (a line comment ends there)
  # expect error: MSG     the run ends with "MOX Error: MSG" on stderr and status 1
  # expect exit: N        the run ends with exit status N
  # skip: REASON          the file is not run
  # skip on windows: REASON   the case is not run where MOX_TEST_PLATFORM=windows (a
                          platform difference, such as a file name Windows refuses)
  ### case: NAME          starts a case of its own, run in a fresh mox; the lines of
                          other cases are blanked, so line numbers stay those of the file
Output lines are compared in order; the first difference names the file and line. Each
case runs in an empty temporary folder, its current directory.
"""
import os
import re
import resource
import shlex
import subprocess
import sys
import tempfile

MARK = re.compile(rb"(?:^|[ \t])(#{1,2}) (expect(?: error| exit)?|skip(?: on windows)?):(.*)$")
CASE = re.compile(rb"^### case:(.*)$")


def parse(lines):
    """Splits the file into cases of (name, first line, [(kind, text, line number)])."""
    cases = [[b"", 0, []]]
    for number, line in enumerate(lines, 1):
        case = CASE.match(line)
        if case:
            cases.append([case.group(1).strip(), number - 1, []])
            continue
        mark = MARK.search(line)
        if not mark:
            continue
        hashes, kind, text = mark.groups()
        if hashes == b"##" and text.endswith(b" ##"):
            text = text[:-3]
        if text.startswith(b" "):
            text = text[1:]
        cases[-1][2].append((kind.decode(), text, number))
    ranges = []
    for i, (name, start, marks) in enumerate(cases):
        end = cases[i + 1][1] if i + 1 < len(cases) else len(lines)
        ranges.append((name, start, end, marks))
    if len(ranges) > 1 and not ranges[0][3]:
        ranges = ranges[1:]  # lines before the first case only set things up for no one
    return ranges


# With MOX_VALGRIND set, every case runs under valgrind's memcheck, which must report
# nothing: no invalid access, no use of uninitialised bytes, no leak.
VALGRIND = os.environ.get("MOX_VALGRIND")
TIME_LIMIT = 900 if VALGRIND else 120
# With MOX_RUNNER set (say "wine64"), mox runs through that program: a build for another
# system, run here.
RUNNER = shlex.split(os.environ.get("MOX_RUNNER", ""))


def command_for(mox, script, log):
    if not VALGRIND:
        return [*RUNNER, mox, script], None
    # A script that calls "exit" ends mox while its evaluating thread still runs: that
    # thread's own blocks are reachable only from its stack, which memcheck counts as
    # "possibly lost". Only blocks nothing refers to are reported.
    return ["valgrind", "--quiet", "--error-exitcode=97", "--leak-check=full",
            "--errors-for-leak-kinds=definite,indirect", "--show-leak-kinds=definite,indirect",
            "--log-file=" + log, mox, script], None


def raise_stack():
    resource.setrlimit(resource.RLIMIT_STACK, (32 << 20, resource.getrlimit(resource.RLIMIT_STACK)[1]))


def run_once(command, folder, env):
    # Output goes to files, not pipes: a runner may leave helper processes behind (Wine's
    # services) that hold what they inherited, and a pipe would not end.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                  timeout=TIME_LIMIT, cwd=folder, env=env,
                                  preexec_fn=raise_stack if VALGRIND else None)
        except subprocess.TimeoutExpired:
            return None
        out.seek(0)
        err.seek(0)
        done.stdout, done.stderr = out.read(), err.read()
        return done


def runner_failed(done):
    """Whether the run may have failed in the runner, not in mox: Wine whose server went
    away in the middle (at random, now and then) ends with a failing status and nothing
    written, or with its own client error. Such a run is made again; a script's own silent
    "exit N" just gives the same result each time."""
    if not RUNNER or done.returncode == 0:
        return False
    return (not done.stdout and not done.stderr) or b"wine client error" in done.stderr


def run_case(mox, path, lines, start, end, marks):
    # Keep the case's lines where they are so error positions and line numbers agree.
    text = b"\n".join(line if start <= i < end else b"" for i, line in enumerate(lines))
    with tempfile.NamedTemporaryFile(suffix=".mox", delete=False) as handle:
        handle.write(text)
        script = handle.name
    try:
        # Each case runs in a fresh folder of its own: files a script writes land there.
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "..", os.path.basename(folder) + ".valgrind")
            command, env = command_for(mox, script, log)
            for attempt in range(3 if RUNNER else 1):
                done = run_once(command, folder, env)
                if done is None:
                    return [f"{path}:{start + 1}: still running after {TIME_LIMIT} seconds"]
                if not runner_failed(done):
                    break
            if VALGRIND:
                report = open(log, encoding="utf-8", errors="replace").read() if os.path.exists(log) else ""
                if os.path.exists(log):
                    os.unlink(log)
                if report.strip() or done.returncode == 97:
                    return [f"{path}:{start + 1}: valgrind reports:\n{report}"]
    finally:
        os.unlink(script)
    out = done.stdout.split(b"\n")
    if out and out[-1] == b"":
        out.pop()
    problems = []
    expected = [(text, line) for kind, text, line in marks if kind == "expect"]
    for i, (text, line) in enumerate(expected):
        got = out[i] if i < len(out) else None
        if got != text:
            problems.append(f"{path}:{line}: expected {text!r}, got "
                            + ("no more output" if got is None else repr(got)))
            break
    if not problems and len(out) > len(expected):
        problems.append(f"{path}: unexpected output line {out[len(expected)]!r}")
    errors = [(text, line) for kind, text, line in marks if kind == "expect error"]
    exits = [(text, line) for kind, text, line in marks if kind == "expect exit"]
    want_err = b"".join(b"MOX Error: " + text + b"\n" for text, _ in errors)
    if done.stderr != want_err:
        where = f"{path}:{errors[0][1]}" if errors else path
        problems.append(f"{where}: expected stderr {want_err!r}, got {done.stderr!r}")
    status = int(exits[-1][0]) if exits else (1 if errors else 0)
    if done.returncode != status:
        problems.append(f"{path}: expected exit status {status}, got {done.returncode}")
    return problems


def main():
    mox, path = os.path.abspath(sys.argv[1]), sys.argv[2]
    with open(path, "rb") as handle:
        lines = handle.read().split(b"\n")
    cases = parse(lines)
    skips = [text for _, _, _, marks in cases for kind, text, _ in marks if kind == "skip"]
    if skips:
        print(f"{path}: skipped: {skips[0].decode()}")
        return 0
    failures = 0
    platform = os.environ.get("MOX_TEST_PLATFORM", "")
    for name, start, end, marks in cases:
        skipped = [text for kind, text, _ in marks if kind == "skip on " + platform]
        if skipped:
            print(f"{path}:{start + 1}: case {name.decode()!r} skipped: {skipped[0].decode()}")
            continue
        if not marks:
            print(f"{path}:{start + 1}: case {name.decode()!r} checks nothing")
            failures += 1
            continue
        for problem in run_case(mox, path, lines, start, end, marks):
            label = f" [{name.decode()}]" if name else ""
            print(problem + label)
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
