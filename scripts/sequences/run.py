"""Runs one program on the sanitizer player: assembles it (vcasm), packs it
(vcapplet) and runs it in a folder of its own holding the data files, on
an X server of the caller's, with sound going to ALSA's null device and a
time limit. A program whose header asks for it gets a termination signal
after so many seconds; a run past the time limit gets one too (after its
stacks are read with gdb), and either must then end within the
termination limit.
"""
import os
import shutil
import signal
import subprocess
import tempfile
import time
from dataclasses import dataclass

from verdict import judge

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
ALSA_CONFIG = os.path.join(HERE, "asound.conf")
LSAN_SUPPRESSIONS = os.path.join(SOURCE, "tests", "fixtures", "lsan", "suppressions.txt")
OUTPUT_LIMIT = 4 << 20  # bytes of each stream read back
LEAK_CHECK_LIMIT = 120  # seconds the leak check at the end may take on a loaded machine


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


def environment(display, home):
    env = dict(os.environ)
    for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(name, None)
    env.update({
        "DISPLAY": display,
        "HOME": home,
        "ALSA_CONFIG_PATH": ALSA_CONFIG,
        # Huge sizes are part of what is drawn: they must fail as "out of
        # memory", not stop the run.
        "ASAN_OPTIONS": "detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=3072:"
                        "hard_rss_limit_mb=4096:abort_on_error=0",
        "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
        "LSAN_OPTIONS": "suppressions=%s:print_suppressions=0" % LSAN_SUPPRESSIONS,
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
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        if size > OUTPUT_LIMIT:
            f.seek(size - OUTPUT_LIMIT)
        return f.read().decode("utf-8", "replace")


def threads_of(pid, seconds=1.0):
    """Each thread's state, kernel wait channel and share of a core over a
    second: what a stuck run shows even when gdb cannot attach."""
    def sample():
        out = {}
        for tid in os.listdir("/proc/%d/task" % pid):
            try:
                with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                with open("/proc/%d/task/%s/wchan" % (pid, tid)) as f:
                    wchan = f.read().strip()
                out[tid] = (fields[0], int(fields[11]) + int(fields[12]), wchan)
            except OSError:
                pass
        return out
    try:
        first = sample()
        time.sleep(seconds)
        second = sample()
    except OSError:
        return ""
    ticks = os.sysconf("SC_CLK_TCK")
    lines = []
    for tid, (state, used, wchan) in sorted(second.items(), key=lambda item: int(item[0])):
        share = (used - first.get(tid, (state, used, wchan))[1]) / ticks / seconds
        role = "main" if int(tid) == pid else "thread"
        lines.append("%s %s state %s cpu %d%% wait %s" % (role, tid, state, share * 100, wchan or "-"))
    return "\n".join(lines) + "\n"


def stacks_of(pid):
    """gdb's stacks of every thread, after the threads' states (gdb is given
    up after a while; it cannot attach during the leak check)."""
    states = threads_of(pid)
    return states + ("" if sanitizer_exiting(pid) else gdb_stacks(pid))


def gdb_stacks(pid):
    try:
        done = subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-iex", "set debuginfod enabled off",
                               "-iex", "set confirm off", "-ex", "set pagination off", "-ex", "thread apply all bt 40"],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30)
        return done.stdout
    except (subprocess.TimeoutExpired, OSError):
        return ""


def sanitizer_exiting(pid):
    """The player has done its part and the process is on its way out:
    LeakSanitizer's check at the end stops every thread under ptrace
    (state "t") while it reads memory (gdb cannot attach then), or the
    main thread has exited (state "Z") while the kernel takes the
    sanitizer's large mappings down."""
    try:
        for tid in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            if state == "t" or (state in "ZX" and int(tid) == pid):
                return True
    except OSError:
        pass
    return False


def wait_past_leak_check(process, seconds):
    """Waits for the end while the run is in the leak check; True when it
    ended (or was not in the check and ended meanwhile)."""
    while process.poll() is None and sanitizer_exiting(process.pid):
        if wait_for(process, min(seconds, 1.0)):
            return True
        seconds -= 1.0
        if seconds <= 0:
            return False
    return process.poll() is not None


def wait_for(process, seconds):
    try:
        process.wait(timeout=max(seconds, 0))
        return True
    except subprocess.TimeoutExpired:
        return False


def run_source(tools, source, data, display, time_limit=90.0, term_limit=1.0, sigterm_after=None, keep=None):
    """Runs the program text; returns its Verdict. keep: a folder that gets
    the run's files (program, applet, output)."""
    folder = tempfile.mkdtemp(prefix="vcseq-")
    try:
        for name in os.listdir(data):
            shutil.copy(os.path.join(data, name), folder)
        home = os.path.join(folder, "home")
        os.makedirs(home)
        applet, message = build_applet(tools, source, folder)
        if applet is None:
            raise ValueError("the program does not assemble: " + message)
        out_path, err_path = os.path.join(folder, "stdout.txt"), os.path.join(folder, "stderr.txt")
        started = time.monotonic()
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            # -DEBUGOUTPUT traces every command call: the last one says
            # where a run that does not end is (gdb cannot attach to some).
            process = subprocess.Popen([tools.player, "-QUIET", "-DEBUGOUTPUT", "-DEBUGDEVICE", "console", applet],
                                       stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                       env=environment(display, home))
        timed_out = term_ignored = terminated = False
        stacks = ""
        try:
            # Time in the sanitizer's leak check at the end counts for
            # neither limit.
            if sigterm_after is not None and not wait_for(process, sigterm_after):
                process.send_signal(signal.SIGTERM)
                terminated = True
                if not wait_for(process, term_limit) and not wait_past_leak_check(process, LEAK_CHECK_LIMIT):
                    term_ignored = True
                    stacks = stacks_of(process.pid)
            elif not wait_for(process, time_limit) and not wait_past_leak_check(process, LEAK_CHECK_LIMIT):
                timed_out = True
                stacks = stacks_of(process.pid)
                process.send_signal(signal.SIGTERM)
                terminated = True
                if not wait_for(process, term_limit) and not wait_past_leak_check(process, LEAK_CHECK_LIMIT):
                    term_ignored = True
                    stacks += "\n--- after the termination signal ---\n" + stacks_of(process.pid)
        finally:
            if process.poll() is None:
                process.kill()
            process.wait()
        seconds = time.monotonic() - started
        status = process.returncode
        signal_number = -status if status < 0 else 0
        stdout, stderr = read_limited(out_path), read_limited(err_path)
        verdict = judge(status, signal_number, stdout, stderr, timed_out, term_ignored, stacks, seconds, terminated)
        if keep:
            os.makedirs(keep, exist_ok=True)
            for name in ("x.vcs", "stdout.txt", "stderr.txt"):
                shutil.copy(os.path.join(folder, name), keep)
        return verdict
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run_program(tools, program, data, display, time_limit=90.0, term_limit=1.0, keep=None):
    options = program.run_options()
    after = float(options["sigterm-after"]) if "sigterm-after" in options else None
    return run_source(tools, program.render(), data, display, time_limit, term_limit, after, keep)
