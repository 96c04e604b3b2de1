#!/usr/bin/env python3
"""mox.exe at a real console under Wine: Ctrl+C through the console control handler and the
interactive session, typed on a pseudo-terminal that Wine's console host reads.

Usage: console_session.py MOX.EXE CONSOLE_KEYS.EXE   (wine64 on PATH, WINEPREFIX set)

Wine's console host draws the screen with escape sequences and moves the cursor over
blanks; what the user would see is rebuilt from them before any check.
"""
import os
import pty
import re
import select
import sys
import time

WAIT = 20.0  # seconds for any one thing to show; a first start of a prefix is slow


def screen_text(raw):
    text = raw.decode("utf-8", "replace")
    text = re.sub(r"\x1b\[(\d*)C", lambda m: " " * int(m.group(1) or 1), text)
    text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", text)
    text = re.sub(r"\x1b\][^\x07]*\x07", "", text)  # window titles
    return text.replace("\r", "")


class Console:
    def __init__(self, argv):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.execvp(argv[0], argv)
            finally:  # only when it could not start: the child must not run the checks
                os._exit(127)
        self.raw = b""
        self.seen = 0  # how much of the screen text the checks have consumed
        self.status = None

    def _read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return True
        try:
            data = os.read(self.fd, 65536)
        except OSError:  # the other side closed: the program ended
            data = b""
        self.raw += data
        return bool(data)

    def expect(self, wanted):
        """Waits until `wanted` shows after what was seen before."""
        deadline = time.time() + WAIT
        while True:
            text = screen_text(self.raw)
            at = text.find(wanted, self.seen)
            if at >= 0:
                self.seen = at + len(wanted)
                return
            if time.time() > deadline or not self._read(0.2):
                raise AssertionError("%r did not show; the screen after the last check:\n%s"
                                     % (wanted, text[self.seen:]))

    def type(self, data):
        time.sleep(0.3)  # the console host reads the terminal in its own time
        os.write(self.fd, data)

    def wait_exit(self):
        deadline = time.time() + WAIT
        while time.time() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
                return self.status
            self._read(0.2)
        os.kill(self.pid, 9)
        raise AssertionError("mox.exe did not end; the screen:\n" + screen_text(self.raw))


def ctrl_c_ends_a_script(exe):
    con = Console(["wine64", exe, "-e", "print started; while 1 {}"])
    con.expect("started")
    con.type(b"\x03")
    con.expect("MOX Error: interrupted")
    status = con.wait_exit()
    assert status == 130, "status %d after Ctrl+C" % status


def interactive_session(exe):
    con = Console(["wine64", exe])
    con.expect("mox> ")
    con.type(b"set x 5\r")
    con.expect("5\nmox> ")
    con.type(b"if 1 {\r")  # an open brace asks for the next line
    con.expect("   > ")
    con.type(b"print multi }\r")
    con.expect("multi\nmox> ")
    con.type(b"print looping; while 1 {}\r")  # Ctrl+C ends the command, the session goes on
    con.expect("looping\n")  # a Ctrl+C before the command runs would be the prompt's
    con.type(b"\x03")
    con.expect("MOX Error: interrupted")
    con.expect("mox> ")
    # Wine's console keeps the line being typed on Ctrl+C and reads on; the lines of an
    # unfinished command before it are dropped, so this line is a command of its own.
    con.type(b"if 1 {\r")
    con.expect("   > ")
    con.type(b"\x03")
    con.type(b"print kept $x\r")
    con.expect("kept 5\nmox> ")
    con.type(b"print \xc3\xa9 [length \xc3\xa9]; nosuch\xc3\xa9\r")  # UTF-8 out, whole
    con.expect("\u00e9 2\nMOX Error: unknown function nosuch\u00e9\nmox> ")
    con.type(b"exit 3\r")
    status = con.wait_exit()
    assert status == 3, "status %d after exit 3" % status


def typed_keys(exe, keys_exe):
    """Keys through the console's input buffer: UTF-8 typed, Ctrl+Z and Enter to end."""
    keys = "print [length \u00e9] \u00e9\r\x1a\rprint after\r"
    con = Console(["wine64", keys_exe, keys, exe])
    status = con.wait_exit()
    text = screen_text(con.raw)
    assert status == 0, "status %d after Ctrl+Z; the screen:\n%s" % (status, text)
    assert "\n2 \u00e9\nmox> " in text, "typed UTF-8 came out as:\n" + text
    assert "after\n" not in text, "the session read on after Ctrl+Z:\n" + text


def main():
    exe, keys_exe = sys.argv[1:3]
    failed = 0
    for case in (ctrl_c_ends_a_script, interactive_session, typed_keys):
        try:
            case(exe, keys_exe) if case is typed_keys else case(exe)
        except AssertionError as error:
            print("FAIL console: %s: %s" % (case.__name__, error))
            failed = 1
    return failed


if __name__ == "__main__":
    sys.exit(main())
