#!/usr/bin/env python3
"""Resource limits seen from the command line: files beyond the value limit, and long
natives that hear --max-time and Ctrl+C while they work."""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

MOX = None

# An 8 MiB list of four million items, made by doubling.
BIG_LIST = "set s {x }; for {set i 0} {$i < 22} {inc i} {set s $s$s}; "


def mox(*args, cwd=None):
    return subprocess.run([MOX, *args], capture_output=True, timeout=60, cwd=cwd)


class FilesBeyondTheValueLimit(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name

    def sparse(self, name, text, size):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as handle:
            handle.write(text)
            handle.truncate(size)
        return name

    def test_read_of_files_against_the_limit(self):
        # (limit, file size, what the script prints or its error)
        cases = [
            ("1M", 3 << 30, b"", b"MOX Error: out of memory\n"),
            ("4G", 5 << 30, b"", b"MOX Error: out of memory\n"),
            ("1M", 1 << 20, b"9\n", b""),         # exactly at the limit: up to its zero byte
            ("1M", (1 << 20) + 1, b"", b"MOX Error: out of memory\n"),
        ]
        for limit, size, out, err in cases:
            with self.subTest(limit=limit, size=size):
                name = self.sparse("f", b"some text", size)
                done = mox("--max-value", limit, "-e", f"print [length [read {name}]]",
                           cwd=self.folder)
                self.assertEqual((done.stdout, done.stderr), (out, err))

    def test_a_file_that_fits_reads_whole(self):
        path = os.path.join(self.folder, "text")
        content = bytes(range(1, 256)) * 20000  # 5 MB, no zero byte, read in pieces
        with open(path, "wb") as handle:
            handle.write(content)
        done = mox("-e", "store copy [read text]; print [length [read copy]]", cwd=self.folder)
        self.assertEqual(done.stdout, b"%d\n" % len(content))
        with open(os.path.join(self.folder, "copy"), "rb") as handle:
            self.assertEqual(handle.read(), content)


class ListMemory(unittest.TestCase):
    def run_measured(self, script, *options):
        process = subprocess.Popen([MOX, *options, "-e", script], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        out, err = process.stdout.read(), process.stderr.read()
        process.stdout.close()
        process.stderr.close()
        _, status, usage = os.wait4(process.pid, 0)  # the child's own peak, not the tests'
        process.returncode = os.waitstatus_to_exitcode(status)
        return out, err, process.returncode, usage.ru_maxrss // 1024

    def test_a_list_of_millions_of_items_costs_a_few_bytes_an_item(self):
        # Eight million items in a 16 MiB text: values for each took some 2.9 GB.
        out, err, status, peak = self.run_measured(
            "set s {x }; for {set i 0} {$i < 22} {inc i} {set s $s$s}; "
            "set t [concat $s $s]; print [count $t] [index $t 8388606]")
        self.assertEqual((out, err, status), (b"8388607 x\n", b"", 0))
        self.assertLess(peak, 800)  # about 170 MiB; more under the sanitizers

    def test_the_items_of_a_list_count_against_the_value_limit(self):
        # 256 Ki items in a 512 KiB text: eight bytes an item is 2 MiB.
        script = "set s {x }; for {set i 0} {$i < 18} {inc i} {set s $s$s}; print [count $s]"
        self.assertEqual(self.run_measured(script, "--max-value", "4M")[:3], (b"262144\n", b"", 0))
        self.assertEqual(self.run_measured(script, "--max-value", "1M")[:3],
                         (b"", b"MOX Error: out of memory\n", 1))


class LongNativesHearInterrupts(unittest.TestCase):
    # Each pass of these loops reads millions of items in one native: before its work
    # polled, --max-time 0.3 ended such a loop only after several seconds.
    def test_max_time_ends_a_native_reading_a_long_list(self):
        for loop in ["set t [concat $s $s $s]", "count [concat $s $s]", "split $s$s$s",
                     "foreach i $s$s$s {}", "indexof $s$s$s y"]:
            with self.subTest(loop=loop):
                script = BIG_LIST + f"while 1 {{{loop}}}"
                started = time.monotonic()
                done = mox("--max-time", "0.3", "-e", script)
                elapsed = time.monotonic() - started
                self.assertEqual(done.stderr, b"MOX Error: interrupted\n")
                self.assertLess(elapsed, 4.0)

    def test_ctrl_c_ends_a_native_reading_a_long_list(self):
        with tempfile.TemporaryDirectory() as folder:
            script = BIG_LIST + "store ready 1; while 1 {count [concat $s $s $s]}"
            process = subprocess.Popen([MOX, "-e", script], cwd=folder,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            deadline = time.monotonic() + 30
            while not os.path.exists(os.path.join(folder, "ready")):
                self.assertLess(time.monotonic(), deadline)
                time.sleep(0.01)
            time.sleep(0.3)
            asked = time.monotonic()
            process.send_signal(signal.SIGINT)
            _, err = process.communicate(timeout=30)
            self.assertLess(time.monotonic() - asked, 3.0)
            self.assertEqual(err, b"MOX Error: interrupted\n")
            self.assertEqual(process.returncode, 130)


if __name__ == "__main__":
    MOX = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
