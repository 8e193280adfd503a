#!/usr/bin/python3
"""The window heard through Orca: a keyboard walk and what Orca spoke after each key.

    orca_walk.py VOLMIRA_BINARY DEMO_HOME_SCRIPT [--record]

Starts the window on the demo sample home under a private Xvfb and session bus,
starts Orca with speech going to speech-dispatcher's dummy module and its debug
record written line by line, and presses the keys of WALK one after another.
After each key it collects the "SPEECH OUTPUT" lines of the record until Orca
falls quiet, prints them, and checks that each phrase the step expects was
spoken. With --record it prints the lines and never fails on a missed phrase.

Exits 77 (skipped) when Xvfb, a session bus, xdotool or Orca cannot be had or
Orca does not start speaking.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bridge_test  # noqa: E402  (the shared session: Xvfb, bus, window)

SKIP = 77
QUIET = 1.5      # seconds without a new utterance that end a step
STEP_LIMIT = 12  # seconds a step may take to be heard

# Each step: a title, the keys (xdotool names; None for launch) and the phrases
# (regular expressions) that must be among what Orca spoke after them.
WALK = [
    ("launch", None,
     [r"System Data Estimate", r"Caches"]),
    ("Return: open the current folder", "Return",
     [r"com\.google\.Chrome, [0-9.]+ [kMG]?B"]),
    ("Space: tick the current row", "space",
     [r"com\.google\.Chrome", r"(?<!not )checked"]),
    ("Control-BackSpace: the Trash review", "ctrl+BackSpace",
     [r"Review before moving to Trash", r"com\.google\.Chrome", r"Up to [0-9.,]+ [kMG]?B in Trash"]),
    ("Return: Move to Trash", "Return",
     [r"Moved 1 items to Trash\."]),
    ("Return: the notice's OK", "Return",
     [r"System Data Estimate|Caches"]),
    ("Control-Z: the restore sheet", "ctrl+z",
     [r"Restore item\?", r"Move this item back to its original location\."]),
    ("Return: Restore", "Return",
     [r"Item restored to its original location\."]),
]

# "SPEECH OUTPUT: 'text' {'established': False}" (the voice's settings after the text).
SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'\s*(?:\{[^{}]*\})?\s*$")
# Orca repeats the key's own name; those lines say nothing about the window.
KEY_ECHO = {"space", "return", "enter", "left control", "right control", "backspace", "z", "tab", "escape"}


def skip(reason):
    print("SKIPPED: " + reason, flush=True)
    sys.exit(SKIP)


def demo_home(script):
    def make(root):
        subprocess.run([sys.executable, script, "--quiet", root], check=True)
        for folder in ("data", "config", "runtime"):
            os.makedirs(os.path.join(root, folder), mode=0o700, exist_ok=True)
        return os.path.join(root, "home")
    return make


# Runs Orca with its debug record opened line-buffered, so that every utterance
# is in the file as soon as it is spoken and nothing is lost when Orca ends.
ORCA_WRAPPER = r'''
import builtins, runpy, sys
record = sys.argv[1]
real_open = builtins.open
def line_buffered(file, mode="r", *args, **kwargs):
    if file == record and "w" in mode:
        return real_open(file, mode, buffering=1)
    return real_open(file, mode, *args, **kwargs)
builtins.open = line_buffered
sys.argv = ["orca", "--debug-file", record]
runpy.run_path("/usr/bin/orca", run_name="__main__")
'''


class Orca:
    """Orca in a home of its own, with speech-dispatcher's dummy output."""

    def __init__(self, root, env):
        self.root = os.path.join(root, "orca")
        self.record = os.path.join(self.root, "speech.log")
        self.process = None
        home = os.path.join(self.root, "home")
        config = os.path.join(home, ".config")
        self.runtime = os.path.join(self.root, "runtime")
        for folder in (os.path.join(config, "speech-dispatcher"), self.runtime,
                       os.path.join(home, ".local", "share"), os.path.join(home, ".cache")):
            os.makedirs(folder, mode=0o700, exist_ok=True)
        with open(os.path.join(config, "speech-dispatcher", "speechd.conf"), "w") as conf:
            conf.write('DefaultModule dummy\nAddModule "dummy" "sd_dummy" ""\n'
                       'AudioOutputMethod "alsa"\nAudioALSADevice "null"\n')
        with open(os.path.join(home, ".asoundrc"), "w") as alsa:
            alsa.write("pcm.!default { type null }\n")
        self.env = dict(env)
        self.env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": config,
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": self.runtime,
            "GSETTINGS_BACKEND": "memory",
        })
        for key in ("QT_QPA_PLATFORM", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_ACCESSIBILITY", "VOLMIRA_SYSTEM_ROOT"):
            self.env.pop(key, None)

    def start(self):
        self.process = subprocess.Popen(
            ["/usr/bin/python3", "-c", ORCA_WRAPPER, self.record], env=self.env,
            stdout=open(os.path.join(self.root, "orca.out"), "wb"), stderr=subprocess.STDOUT,
            start_new_session=True)

    def lines(self):
        try:
            with open(self.record, errors="replace") as record:
                return [m.group(1) for m in map(SPEECH.search, record) if m]
        except OSError:
            return []

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
                self.process.wait(timeout=5)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(self.process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.process.wait()
        # speech-dispatcher leaves Orca's process group when it starts; its pid file names it.
        for folder, _, files in os.walk(self.runtime):
            for name in files:
                if name.endswith(".pid"):
                    try:
                        with open(os.path.join(folder, name)) as pid_file:
                            os.kill(int(pid_file.read().strip()), signal.SIGTERM)
                    except (OSError, ValueError):
                        pass


def orca_running_elsewhere():
    """Orca refuses to start while another runs for the same user."""
    me = os.getuid()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.stat("/proc/" + pid).st_uid != me:
                continue
            with open("/proc/%s/cmdline" % pid, "rb") as cmdline:
                words = cmdline.read().split(b"\0")
        except OSError:
            continue
        if any(w.endswith(b"/orca") or w == b"orca" for w in words[:2]):
            return True
    return False


def heard_since(orca, start, limit=STEP_LIMIT):
    """The utterances after the first `start` ones, once Orca has been quiet for a while."""
    deadline = time.time() + limit
    count = len(orca.lines())
    quiet_since = time.time()
    while time.time() < deadline:
        time.sleep(0.2)
        now = len(orca.lines())
        if now != count:
            count, quiet_since = now, time.time()
        elif now > start and time.time() - quiet_since >= QUIET:
            break
    return orca.lines()[start:]


def spoken_text(lines):
    return [line for line in lines if line.strip().lower() not in KEY_ECHO]


def main():
    if len(sys.argv) < 3 or not os.access(sys.argv[1], os.X_OK):
        print("usage: orca_walk.py VOLMIRA_BINARY DEMO_HOME_SCRIPT [--record]", file=sys.stderr)
        return 2
    recording = "--record" in sys.argv
    for tool in ("orca", "xdotool", "speech-dispatcher"):
        if not shutil.which(tool):
            skip(tool + " is not installed")
    if orca_running_elsewhere():
        skip("another Orca runs for this user")
    root = tempfile.mkdtemp(prefix="volmira-orca-")
    session = bridge_test.Session(sys.argv[1], root, demo_home(sys.argv[2]))
    orca = None
    try:
        session.start()
        try:
            import gi
            gi.require_version("Atspi", "2.0")
            from gi.repository import GLib
            import pyatspi
        except (ImportError, ValueError) as error:
            skip("no accessibility client library (%s)" % error)
        bridge = bridge_test.Bridge(pyatspi, GLib)
        if bridge.find_app(session.app) is None:
            if session.app.poll() is not None:
                print("the window exited early:\n" + session.log(), file=sys.stderr)
                return 1
            skip("the window never appeared on the accessibility bus")
        bridge.wait_for(lambda nodes: bridge_test.matching(nodes, "status bar", "Scan complete"), "the first scan")

        orca = Orca(root, session.env)
        orca.start()
        deadline = time.time() + 30
        while time.time() < deadline and not orca.lines():
            if orca.process.poll() is not None:
                break
            time.sleep(0.2)
        if not orca.lines():
            with open(os.path.join(orca.root, "orca.out"), errors="replace") as out:
                print(out.read()[-2000:])
            skip("Orca did not start speaking")
        heard_since(orca, 0, 5)

        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(session.app.pid), "--name", "Volmira"],
                                env=session.env, capture_output=True, text=True, timeout=20).stdout.split()
        if not window:
            raise bridge_test.Failure("the window was not found on the display")
        missed = []
        walk = list(WALK)
        # For a record of a window without focus at launch: the keys that bring it to the list.
        extra = os.environ.get("VOLMIRA_WALK_FIRST_KEYS", "").split()
        if extra:
            walk.insert(1, ("keys " + " ".join(extra), " ".join(extra), []))
        for title, key, phrases in walk:
            start = len(orca.lines())
            if key is None:
                # No window manager here: focusing the window stands in for one.
                subprocess.run(["xdotool", "windowfocus", "--sync", window[-1]], env=session.env, timeout=20)
            else:
                subprocess.run(["xdotool", "key", "--delay", "150", "--clearmodifiers"] + key.split(),
                               env=session.env, timeout=60)
            lines = spoken_text(heard_since(orca, start))
            print("== %s" % title, flush=True)
            for line in lines:
                print("   " + line, flush=True)
            text = "\n".join(lines)
            for phrase in phrases:
                if not re.search(phrase, text):
                    missed.append("%s: %r not spoken" % (title, phrase))
        if missed and not recording:
            raise bridge_test.Failure("\n  ".join(["Orca did not say:"] + missed))
        return 0
    except bridge_test.Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        print(session.log(), file=sys.stderr)
        return 1
    finally:
        if orca is not None:
            orca.stop()
        session.stop()
        if os.environ.get("VOLMIRA_KEEP_WALK"):
            print("kept: " + root)
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
