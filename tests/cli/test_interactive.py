#!/usr/bin/env python3
"""The interactive mox session, driven through a pseudo-terminal: continuation lines, an
error followed by further commands, Ctrl+C at the prompt and during a running loop,
history kept in the home folder, and Ctrl+D to leave."""
import os
import pty
import select
import signal
import sys
import tempfile
import time
import unittest

MOX = None


class Session:
    def __init__(self, home):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.environ["HOME"] = home
            os.environ["TERM"] = "dumb"
            os.execv(MOX, [MOX])
        self.output = b""

    def send(self, data):
        os.write(self.fd, data)

    def expect(self, wanted, timeout=10):
        """Reads until `wanted` appears after what was read so far; returns the text before."""
        deadline = time.time() + timeout
        while wanted not in self.output:
            left = deadline - time.time()
            if left <= 0:
                raise AssertionError(f"waited for {wanted!r}, got {self.output[-400:]!r}")
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.fd, 4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    raise AssertionError(f"session ended waiting for {wanted!r}: {self.output!r}")
                self.output += chunk
        before, _, self.output = self.output.partition(wanted)
        return before

    def finish(self, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                return os.waitstatus_to_exitcode(status)
            try:
                if select.select([self.fd], [], [], 0.1)[0]:
                    os.read(self.fd, 4096)
            except OSError:
                pass
        os.kill(self.pid, signal.SIGKILL)
        raise AssertionError("session did not end")


class Interactive(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp()
        self.session = Session(self.home)
        self.session.expect(b"mox> ")

    def tearDown(self):
        try:
            os.kill(self.session.pid, signal.SIGKILL)
            os.waitpid(self.session.pid, 0)
        except (ProcessLookupError, ChildProcessError):
            pass

    def test_results_errors_and_continuations(self):
        s = self.session
        s.send(b"set x 5\n")
        s.expect(b"5\r\n")
        s.expect(b"mox> ")
        s.send(b"print {a\n")
        s.expect(b"   > ")
        s.send(b"b}\n")
        s.expect(b"a\r\nb\r\n")
        s.expect(b"mox> ")
        s.send(b"print one \\\n")
        s.expect(b"   > ")
        s.send(b"two\n")
        s.expect(b"one two\r\n")
        s.send(b"nosuch\n")
        s.expect(b"MOX Error: unknown function nosuch")
        s.expect(b"mox> ")
        s.send(b"expr {$x * 2}\n")
        s.expect(b"10\r\n")
        s.expect(b"mox> ")
        s.send(b"\x04")
        self.assertEqual(s.finish(), 0)
        with open(os.path.join(self.home, ".mox_history"), "rb") as history:
            kept = history.read()
        # libedit stores entries with blanks and braces escaped
        self.assertIn(b"set\\040x\\0405\n", kept)
        self.assertIn(b"\nnosuch\n", kept)

    def test_ctrl_c_at_the_prompt_drops_the_line(self):
        s = self.session
        s.send(b"print {never")
        time.sleep(0.2)
        s.send(b"\x03")
        s.expect(b"mox> ")
        s.send(b"print fresh\n")
        before = s.expect(b"fresh\r\n")
        self.assertNotIn(b"never", before.replace(b"print {never", b""))

    def test_ctrl_c_ends_a_running_loop_and_the_session_goes_on(self):
        s = self.session
        marker = os.path.join(self.home, "running")
        s.send(f"store {marker} 1; while 1 {{}}\n".encode())
        deadline = time.time() + 20
        while not os.path.exists(marker) and time.time() < deadline:
            time.sleep(0.02)
        s.send(b"\x03")
        s.expect(b"MOX Error: interrupted")
        s.expect(b"mox> ")  # keys sent before the prompt may be lost as the terminal switches mode
        s.send(b"if 1 {\n")  # the interrupt is over: an open brace still asks for more
        s.expect(b"   > ")
        s.send(b"print still here }\n")
        s.expect(b"still here\r\n")
        s.expect(b"mox> ")
        s.send(b"\x04")
        self.assertEqual(s.finish(), 0)


if __name__ == "__main__":
    MOX = sys.argv.pop(1)
    unittest.main(verbosity=2)
