"""Runs one program on the sanitizer player: assembles it (vcasm), packs it
(vcapplet) and runs it in a folder of its own holding the data files, on
an X server of the caller's, with sound going to ALSA's null device and a
time limit. A program whose header asks for it gets a termination signal
after so many seconds; a run past the time limit gets one too (after its
stacks are read with gdb), and either must then end within the
termination limit (longer by the sanitizer's cost of freeing the largest
block the program's arguments ask for). A process on its way out (in the
leak check, its main thread gone, or past "done") is given time to end.

Beside the player, each run gets what the program talks to: a
pseudo-terminal pair whose far end echoes what it reads (the program opens
"tty0" in its folder), and, when its header asks for input, clicks and key
presses on its display.
"""
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from dataclasses import dataclass

import program as programs
from verdict import judge

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
ALSA_CONFIG = os.path.join(HERE, "asound.conf")
LSAN_SUPPRESSIONS = os.path.join(SOURCE, "tests", "fixtures", "lsan", "suppressions.txt")
HEAD_LIMIT = 2 << 20    # bytes of a stream's start read back
TAIL_LIMIT = 2 << 20    # and of its end
REPORT_LIMIT = 1 << 20  # bytes of a sanitizer report read from its first line
LEAK_CHECK_LIMIT = 120  # seconds the leak check at the end may take on a loaded machine
EXIT_LIMIT = 60         # seconds a run past its end ("done") may take to exit
FREE_SECONDS_PER_GIB = 4.0  # the sanitizer's cost of freeing a block, beyond the termination limit
MAX_BLOCK_GIB = 3.0     # max_allocation_size_mb below

# Options the runner needs whatever the caller sets: huge sizes fail as
# "out of memory" instead of stopping the run, each sanitizer ends with an
# exit status of its own (verdict.SANITIZER_STATUS), and leaks are unwound
# fully so that a stack through a library reaches our code.
ASAN_NEEDS = {"detect_leaks": "1", "allocator_may_return_null": "1", "max_allocation_size_mb": "3072",
              "hard_rss_limit_mb": "4096", "abort_on_error": "0", "exitcode": "86", "fast_unwind_on_malloc": "0",
              "malloc_context_size": "40"}
UBSAN_NEEDS = {"print_stacktrace": "1", "halt_on_error": "1", "exitcode": "87"}
LSAN_NEEDS = {"suppressions": LSAN_SUPPRESSIONS, "print_suppressions": "0", "exitcode": "88",
              "fast_unwind_on_malloc": "0"}


@dataclass
class Tools:
    player: str
    vcasm: str
    vcapplet: str
    files: str       # vc_sequence_files
    reference: str   # vc_reference

    @staticmethod
    def of_build(build):
        build = os.path.abspath(build)
        return Tools(os.path.join(build, "vellacort"), os.path.join(build, "tools", "vcasm"),
                     os.path.join(build, "tools", "vcapplet"), os.path.join(build, "tests", "vc_sequence_files"),
                     os.path.join(build, "tools", "vc_reference"))

    def copy_to(self, folder):
        os.makedirs(folder, exist_ok=True)
        copies = []
        for path in (self.player, self.vcasm, self.vcapplet, self.files, self.reference):
            copy = os.path.join(folder, os.path.basename(path))
            shutil.copy2(path, copy)
            copies.append(copy)
        return Tools(*copies)

    def missing(self):
        return [p for p in (self.player, self.vcasm, self.vcapplet, self.files, self.reference)
                if not os.access(p, os.X_OK)]


def make_data_files(tools, folder):
    os.makedirs(folder, exist_ok=True)
    subprocess.run([tools.files, folder], check=True)
    return folder


class XServer:
    """A private Xvfb, started again when it died."""

    def __init__(self):
        self.process = None
        self.display = None

    def ensure(self):
        if self.process and self.process.poll() is None:
            return self.display
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        return self.display

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait()
        self.process = None


def merge_options(theirs, needs):
    """The caller's sanitizer options with the runner's needs set over them
    (the caller's other options, strict string checks for one, stay)."""
    items = {}
    for item in (theirs or "").split(":"):
        key, sep, value = item.partition("=")
        if key.strip() and sep:
            items[key.strip()] = value
    items.update(needs)
    return ":".join("%s=%s" % item for item in items.items())


def environment(display, home, base=None):
    env = dict(os.environ if base is None else base)
    for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(name, None)
    env.update({
        "DISPLAY": display,
        "HOME": home,
        "ALSA_CONFIG_PATH": ALSA_CONFIG,
        "ASAN_OPTIONS": merge_options(env.get("ASAN_OPTIONS"), ASAN_NEEDS),
        "UBSAN_OPTIONS": merge_options(env.get("UBSAN_OPTIONS"), UBSAN_NEEDS),
        "LSAN_OPTIONS": merge_options(env.get("LSAN_OPTIONS"), LSAN_NEEDS),
    })
    return env


def build_applet(tools, source, folder):
    """Assembles and packs source; None and the message when it fails."""
    vcs = os.path.join(folder, "x.vcs")
    with open(vcs, "w") as f:
        f.write(source)
    for command in ([tools.vcasm, vcs, "-o", os.path.join(folder, "x.vcb")],
                    [tools.vcapplet, "-o", os.path.join(folder, "x.vca"), "--script", os.path.join(folder, "x.vcb")]):
        done = subprocess.run(command, capture_output=True, text=True)
        if done.returncode != 0:
            return None, done.stderr
    return os.path.join(folder, "x.vca"), ""


def read_limited(path):
    """A stream as read back: all of it, or its head and its tail."""
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        if size <= HEAD_LIMIT + TAIL_LIMIT:
            return f.read().decode("utf-8", "replace")
        head = f.read(HEAD_LIMIT)
        f.seek(size - TAIL_LIMIT)
        tail = f.read()
    return (head.decode("utf-8", "replace") + "\n[... %d bytes ...]\n" % (size - HEAD_LIMIT - TAIL_LIMIT) +
            tail.decode("utf-8", "replace"))


REPORT_START = re.compile(rb"ERROR: (?:AddressSanitizer|LeakSanitizer)|runtime error:|"
                          rb"AddressSanitizer: hard rss limit")


def read_report(path):
    """The first sanitizer report in a stream of any length: its head from
    the line of its first error, and its summary; "" when there is none."""
    chunk, overlap = 4 << 20, 256
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        start, at = None, 0
        while at < size:
            f.seek(at)
            data = f.read(chunk + overlap)
            m = REPORT_START.search(data)
            if m:
                start = at + data.rfind(b"\n", 0, m.start()) + 1
                break
            at += chunk
        if start is None:
            return ""
        f.seek(start)
        head = f.read(REPORT_LIMIT)
        summary = b""
        if start + len(head) < size:
            f.seek(max(start + len(head), size - (64 << 10)))
            tail = f.read()
            lines = [line for line in tail.splitlines() if line.startswith(b"SUMMARY:")]
            summary = b"\n[...]\n" + b"\n".join(lines) + b"\n" if lines else b"\n[...]\n"
    return (head + summary).decode("utf-8", "replace")


def thread_sample(pid):
    out = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open("/proc/%d/task/%s/wchan" % (pid, tid)) as f:
                wchan = f.read().strip()
            with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
                switches = sum(int(line.split()[1]) for line in f if "ctxt_switches:" in line)
            out[tid] = (fields[0], int(fields[11]) + int(fields[12]), wchan, switches)
        except (OSError, ValueError, IndexError):
            pass
    return out


def threads_of(pid, seconds=1.0):
    """Each thread's state, kernel wait channel, share of a core and
    context switches over a second: what a stuck run shows even when gdb
    cannot attach, and whether it moves at all (a thread that waits
    between frames switches; a deadlocked one does not)."""
    try:
        first = thread_sample(pid)
        time.sleep(seconds)
        second = thread_sample(pid)
    except OSError:
        return ""
    ticks = os.sysconf("SC_CLK_TCK")
    lines = []
    for tid, (state, used, wchan, switches) in sorted(second.items(), key=lambda item: int(item[0])):
        before = first.get(tid, (state, used, wchan, switches))
        share = (used - before[1]) / ticks / seconds
        role = "main" if int(tid) == pid else "thread"
        lines.append("%s %s state %s cpu %d%% switches %d wait %s" % (role, tid, state, share * 100,
                                                                       switches - before[3], wchan or "-"))
    return "\n".join(lines) + "\n"


def stacks_of(pid, gdb=True):
    """gdb's stacks of every thread, after the threads' states (gdb is given
    up after a while; it cannot attach during the leak check)."""
    states = threads_of(pid)
    return states + ("" if not gdb or on_its_way_out(pid) else gdb_stacks(pid))


def gdb_stacks(pid):
    try:
        done = subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-iex", "set debuginfod enabled off",
                               "-iex", "set confirm off", "-ex", "set pagination off", "-ex", "thread apply all bt 40"],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30)
        return done.stdout
    except (subprocess.TimeoutExpired, OSError):
        return ""


EXIT_SYSCALLS = {"60", "231", "11"}  # exit, exit_group, munmap (the sanitizer giving back a large block)


def on_its_way_out(pid):
    """The player has done its part and the process is on its way out:
    LeakSanitizer's check at the end stops every thread under ptrace
    (state "t") while it reads memory (gdb cannot attach then), the main
    thread has exited (state "Z") while the kernel takes the sanitizer's
    large mappings down, or the process is exiting (state "X", or the
    main thread in exit or giving back memory after the script ended)."""
    try:
        for tid in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            if state == "t" or (state in "ZX" and int(tid) == pid):
                return True
        with open("/proc/%d/task/%d/syscall" % (pid, pid)) as f:
            return f.read().split(" ")[0] in EXIT_SYSCALLS and exit_began(pid)
    except (OSError, IndexError):
        return False


def exit_began(pid):
    """The main thread's stack is in the process's exit (not in a command
    that frees memory)."""
    try:
        with open("/proc/%d/task/%d/stack" % (pid, pid)) as f:
            kernel = f.read()
    except OSError:
        kernel = ""
    return "do_exit" in kernel or "do_group_exit" in kernel


# Kept for callers of the older name.
sanitizer_exiting = on_its_way_out


def wait_past_exit(process, seconds):
    """Waits for the end while the run is on its way out; True when it
    ended (or was not on its way out and ended meanwhile)."""
    while process.poll() is None and on_its_way_out(process.pid):
        if wait_for(process, min(seconds, 1.0)):
            return True
        seconds -= 1.0
        if seconds <= 0:
            return False
    return process.poll() is not None


wait_past_leak_check = wait_past_exit


def wait_for(process, seconds):
    try:
        process.wait(timeout=max(seconds, 0))
        return True
    except subprocess.TimeoutExpired:
        return False


def printed_done(path):
    """Whether the script printed "done" (its last line) so far."""
    try:
        size = os.path.getsize(path)
        with open(path, "rb") as f:
            f.seek(max(0, size - (1 << 20)))
            return re.search(rb"^done$", f.read(), re.M) is not None
    except OSError:
        return False


NUMBER = re.compile(r"LOADK R\d+ K(-?[0-9.]+(?:e\+?\d+)?)\s*$")


def largest_block_gib(source):
    """The largest block a call of the program may ask for, in GiB: the
    largest of its numbers, and of the products of two numbers next to each
    other (a width and a height) times four bytes, at most the sanitizer's
    largest allocation."""
    largest = 0.0
    for block in source.split("; -- "):
        numbers = []
        for line in block.splitlines():
            m = NUMBER.search(line)
            if m:
                try:
                    numbers.append(abs(float(m.group(1))))
                except ValueError:
                    pass
        numbers = [n for n in numbers if n < 1e12]
        largest = max([largest] + numbers + [a * b * 4 for a, b in zip(numbers, numbers[1:])])
    return min(largest / (1 << 30), MAX_BLOCK_GIB)


def termination_limit(source, term_limit):
    """The termination limit of a program: the sanitizer frees a block of
    gigabytes on the way out far slower than the player does (seconds, not
    milliseconds), so each GiB the program may hold adds its cost."""
    return term_limit + FREE_SECONDS_PER_GIB * largest_block_gib(source)


class PtyPair:
    """A pseudo-terminal pair: the program opens "tty0" (a link to its end);
    the far end sends back what it reads, as a modem in loopback would."""

    def __init__(self, folder):
        self.master, self.slave = os.openpty()
        os.symlink(os.ttyname(self.slave), os.path.join(folder, "tty0"))
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.echo, daemon=True)
        self.thread.start()

    def echo(self):
        while not self.stop.is_set():
            try:
                ready, _, _ = select.select([self.master], [], [], 0.05)
                if ready:
                    data = os.read(self.master, 4096)
                    os.write(self.master, data[:1024])
            except OSError:
                self.stop.wait(0.05)

    def close(self):
        self.stop.set()
        self.thread.join()
        os.close(self.master)
        os.close(self.slave)


class InputFeeder:
    """Button presses and key presses on the run's display (xdotool, as the
    input tests use), each held for a step of 120 ms so that a pass of the
    event loop sees it down, with the pointer over the middle of the
    screen, where a display opens: waits for a button or a key end."""
    STEPS = ["mousemove 512 384 mousedown 1", "mouseup 1", "mousedown 3", "mouseup 3", "keydown a", "keyup a",
             "mousedown 2", "mouseup 2", "keydown space", "keyup space", "keydown Return", "keyup Return"]

    def __init__(self, display):
        self.env = dict(os.environ, DISPLAY=display)
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.feed, daemon=True)
        self.thread.start()

    def feed(self):
        step = 0
        while not self.stop.wait(0.12):
            try:
                subprocess.run(["xdotool"] + self.STEPS[step % len(self.STEPS)].split(), env=self.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=5)
            except (OSError, subprocess.TimeoutExpired):
                return
            step += 1

    def close(self):
        self.stop.set()
        self.thread.join()
        # Nothing stays held for the next run on this display.
        subprocess.run(["xdotool", "mouseup", "1", "mouseup", "2", "mouseup", "3", "keyup", "a", "keyup", "space",
                        "keyup", "Return"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run_source(tools, source, data, display, time_limit=90.0, term_limit=1.0, sigterm_after=None, keep=None,
               input_events=False, env=None, gdb=True):
    """Runs the program text; returns its Verdict. keep: a folder that gets
    the run's files (program, applet, output); env: the environment whose
    sanitizer options the run's are merged with (default: this process's);
    gdb: whether a run that does not end gets gdb's stacks (the threads'
    states it gets anyway)."""
    folder = tempfile.mkdtemp(prefix="vcseq-")
    pty = feeder = None
    try:
        for name in os.listdir(data):
            shutil.copy(os.path.join(data, name), folder)
        home = os.path.join(folder, "home")
        os.makedirs(home)
        applet, message = build_applet(tools, source, folder)
        if applet is None:
            raise ValueError("the program does not assemble: " + message)
        if 'K"openserialport"' in source:
            pty = PtyPair(folder)
        if input_events:
            feeder = InputFeeder(display)
        out_path, err_path = os.path.join(folder, "stdout.txt"), os.path.join(folder, "stderr.txt")
        term_limit = termination_limit(source, term_limit)
        started = time.monotonic()
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            # -DEBUGOUTPUT traces every command call: the last one says
            # where a run that does not end is (gdb cannot attach to some).
            process = subprocess.Popen([tools.player, "-QUIET", "-DEBUGOUTPUT", "-DEBUGDEVICE", "console", applet],
                                       stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                       env=environment(display, home, env))
        timed_out = term_ignored = terminated = False
        stacks = ""

        def ended_within(seconds):
            # A process past its end, or on its way out, gets the time its
            # exit takes.
            return (wait_for(process, seconds) or wait_past_exit(process, LEAK_CHECK_LIMIT) or
                    (printed_done(out_path) and wait_for(process, EXIT_LIMIT)))

        try:
            # Time in the sanitizer's leak check at the end counts for
            # neither limit.
            if sigterm_after is not None and not wait_for(process, sigterm_after):
                process.send_signal(signal.SIGTERM)
                terminated = True
                if not ended_within(term_limit):
                    term_ignored = True
                    stacks = stacks_of(process.pid, gdb)
            elif sigterm_after is None and not ended_within(time_limit):
                timed_out = True
                stacks = stacks_of(process.pid, gdb)
                process.send_signal(signal.SIGTERM)
                terminated = True
                if not ended_within(term_limit):
                    term_ignored = True
                    stacks += "\n--- after the termination signal ---\n" + stacks_of(process.pid, gdb)
        finally:
            if process.poll() is None:
                process.kill()
            process.wait()
        seconds = time.monotonic() - started
        status = process.returncode
        signal_number = -status if status < 0 else 0
        stdout, stderr = read_limited(out_path), read_limited(err_path)
        verdict = judge(status, signal_number, stdout, stderr, timed_out, term_ignored, stacks, seconds, terminated,
                        program=programs.parse(source), sigterm_planned=sigterm_after is not None,
                        report=read_report(err_path))
        if keep:
            os.makedirs(keep, exist_ok=True)
            for name in ("x.vcs", "stdout.txt", "stderr.txt"):
                shutil.copy(os.path.join(folder, name), keep)
        return verdict
    finally:
        if feeder:
            feeder.close()
        if pty:
            pty.close()
        shutil.rmtree(folder, ignore_errors=True)


def run_program(tools, program, data, display, time_limit=90.0, term_limit=1.0, keep=None, env=None, gdb=True):
    options = program.run_options()
    after = float(options["sigterm-after"]) if "sigterm-after" in options else None
    return run_source(tools, program.render(), data, display, time_limit, term_limit, after, keep,
                      input_events=options.get("input") == "1", env=env, gdb=gdb)
