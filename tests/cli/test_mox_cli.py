#!/usr/bin/env python3
"""The mox command line: sources of the script, argv, output, errors and exit status."""
import os
import resource
import signal
import subprocess
import sys
import tempfile
import time
import unittest

MOX = None


def wait_for_file(path, timeout=20):
    """Waits until a script has written `path`: then it runs for sure."""
    deadline = time.monotonic() + timeout
    while not os.path.exists(path) and time.monotonic() < deadline:
        time.sleep(0.02)


def mox(*args, stdin=b""):
    return subprocess.run([MOX, *args], input=stdin, capture_output=True, timeout=30)


class ScriptSources(unittest.TestCase):
    def script(self, content):
        handle = tempfile.NamedTemporaryFile(suffix=".mox", delete=False)
        handle.write(content)
        handle.close()
        self.addCleanup(os.unlink, handle.name)
        return handle.name

    def test_file_with_arguments(self):
        path = self.script(b"print file $argv\n")
        done = mox(path, "a", "b c", "")
        self.assertEqual(done.stdout, b"file a {b c} {}\n")
        self.assertEqual(done.returncode, 0)

    def test_code_on_the_command_line(self):
        self.assertEqual(mox("-e", "print e $argv", "x").stdout, b"e x\n")

    def test_standard_input_by_dash_and_when_not_a_terminal(self):
        self.assertEqual(mox("-", "1", stdin=b"print in $argv").stdout, b"in 1\n")
        self.assertEqual(mox(stdin=b"print piped").stdout, b"piped\n")

    def test_no_argv_without_arguments(self):
        # set with a lone name reads the variable: empty when there is none.
        self.assertEqual(mox("-e", "print <[set argv]>").stdout, b"<>\n")

    def test_carriage_returns_and_zero_bytes_in_files(self):
        path = self.script(b"print a\r\nprint b\r\nprint c\0d\n")
        self.assertEqual(mox(path).stdout, b"a\nb\nc\n")

    def test_empty_script(self):
        done = mox(self.script(b""))
        self.assertEqual((done.stdout, done.stderr, done.returncode), (b"", b"", 0))

    def test_jailed_output_keeps_its_place(self):
        done = mox("-e", "print a; jaileval {print b; write c}; print d")
        self.assertEqual(done.stdout, b"a\nb\ncd\n")

    def test_exit_status_and_flushed_output(self):
        done = mox("-e", "write partial; exit 7; print never")
        self.assertEqual((done.stdout, done.returncode), (b"partial", 7))
        self.assertEqual(mox("-e", "exit -1").returncode, 255)
        # From deep inside nested calls, which still hold the runtime.
        done = mox("-e", "func f {n} {if {$n == 0} {write deep; exit 3}; f [expr $n - 1]}; "
                         "f 5000; print never")
        self.assertEqual((done.stdout, done.stderr, done.returncode), (b"deep", b"", 3))

    def test_the_result_is_not_printed(self):
        self.assertEqual(mox("-e", "set x 5").stdout, b"")


class ErrorsAndStatus(unittest.TestCase):
    def test_script_error(self):
        done = mox("-e", "print a; nosuch 1; print b")
        self.assertEqual(done.stdout, b"a\n")
        self.assertEqual(done.stderr, b"MOX Error: unknown function nosuch\n")
        self.assertEqual(done.returncode, 1)

    def test_unreadable_file(self):
        done = mox("/nonexistent/script.mox")
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"/nonexistent/script.mox", done.stderr)

    def test_misuse(self):
        for args in (["-e"], ["--nosuch"]):
            done = mox(*args)
            self.assertEqual(done.returncode, 2, args)
            self.assertIn(b"usage:", done.stderr)

    def test_max_time_ends_endless_loops(self):
        for code in ("while 1 {}", "jaileval {while 1 {}}", "try {while 1 {}} {print caught}",
                     "func f {} {f}; while 1 {try f}"):
            started = time.monotonic()
            done = mox("--max-time", "0.3", "-e", code + "; print after")
            self.assertLess(time.monotonic() - started, 10, code)
            self.assertEqual(done.stdout, b"", code)
            self.assertEqual(done.stderr, b"MOX Error: interrupted\n", code)
            self.assertEqual(done.returncode, 1, code)

    def test_max_value_ends_growth_with_out_of_memory(self):
        done = mox("--max-value", "1M", "-e",
                   "set s x; print [try {while 1 {set s $s$s}} {reflect error}] [length $s]")
        self.assertEqual(done.stdout, b"out of memory 1048576\n")
        done = mox("--max-value", "64K", "-e", "repstr abbbbbbbbbbbbbbbbbbbbbbbbb ab baa; print no")
        self.assertEqual(done.stderr, b"MOX Error: out of memory\n")
        done = mox("--max-value", "64K", "-e", "list [repstr [read /dev/null]x x y]")
        self.assertEqual(done.returncode, 0)
        self.assertEqual(mox("--max-value", "lots").returncode, 2)

    def test_ctrl_c_ends_a_script_with_status_130(self):
        folder = tempfile.mkdtemp()
        process = subprocess.Popen([MOX, "-e", "print started; store running 1; while 1 {}"],
                                   cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        wait_for_file(os.path.join(folder, "running"))
        process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=10)
        self.assertEqual(out, b"started\n")
        self.assertEqual(err, b"MOX Error: interrupted\n")
        self.assertEqual(process.returncode, 130)

    def test_a_second_ctrl_c_ends_a_script_that_does_not_stop(self):
        # One long native call that polls nothing: trimming half a megabyte of "b" by a set
        # that holds each "b" only after half a megabyte of "a".
        code = ("set a a; set b b; for {set i 0} {$i < 19} {inc i} {set a $a$a; set b $b$b}; "
                "store running 1; trim $b $a$b")
        folder = tempfile.mkdtemp()
        process = subprocess.Popen([MOX, "-e", code], cwd=folder, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        wait_for_file(os.path.join(folder, "running"))
        time.sleep(0.1)
        process.send_signal(signal.SIGINT)
        time.sleep(0.2)
        process.send_signal(signal.SIGINT)
        process.communicate(timeout=10)
        self.assertEqual(process.returncode, 130)

    def test_runaway_nesting_is_an_error_not_a_crash(self):
        for code in ("func f {} {f}; f", "func e {} {eval {eval e}}; e",
                     "func f {n} {f [expr $n + 1]}; f 0", "watch v {set v x}; set v 1"):
            done = mox("-e", code + "; print never")
            self.assertEqual((done.stdout, done.stderr, done.returncode),
                             (b"", b"MOX Error: too many nested evaluations\n", 1), code)

    def test_a_higher_stack_limit_carries_deeper_nesting(self):
        # 30,000 calls deep take more than the 32 MiB (128 MiB under the address sanitizer)
        # mox asks for, and fit in 512 MiB.
        wanted = 512 << 20
        hard = resource.getrlimit(resource.RLIMIT_STACK)[1]
        if hard != resource.RLIM_INFINITY and hard < wanted:
            self.skipTest("the stack limit cannot be raised to 512 MiB")
        code = ("func down {n} {if {$n > 0} {return [expr 1 + [down [expr $n - 1]]]}; return 0}; "
                "print [down 30000]")
        done = mox("-e", code)
        self.assertEqual(done.stderr, b"MOX Error: too many nested evaluations\n")
        done = subprocess.run(
            [MOX, "-e", code], capture_output=True, timeout=60,
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_STACK, (wanted, hard)))
        self.assertEqual((done.stdout, done.stderr), (b"30000\n", b""))

    def test_the_running_process_keeps_its_name_and_environment(self):
        folder = tempfile.mkdtemp()
        environment = dict(os.environ, MOX_TEST_MARK="1")
        process = subprocess.Popen([MOX, "-e", "store running 1; while 1 {}"], cwd=folder,
                                   env=environment, stdout=subprocess.DEVNULL)
        self.addCleanup(process.wait)
        self.addCleanup(process.kill)
        wait_for_file(os.path.join(folder, "running"))
        tasks = f"/proc/{process.pid}/task"
        names = set()
        for task in os.listdir(tasks):
            with open(f"{tasks}/{task}/comm", "rb") as comm:
                names.add(comm.read())
        self.assertEqual(names, {os.path.basename(MOX)[:15].encode() + b"\n"})
        with open(f"/proc/{process.pid}/environ", "rb") as seen:
            seen = sorted(entry for entry in seen.read().split(b"\0") if entry)
        self.assertEqual(seen, sorted(os.fsencode(f"{key}={value}")
                                      for key, value in environment.items()))

    def test_help_and_version(self):
        self.assertIn(b"usage:", mox("--help").stdout)
        done = mox("--version")
        self.assertEqual(done.stdout, b"mox 0.1\n")
        self.assertEqual(done.returncode, 0)


if __name__ == "__main__":
    MOX = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
