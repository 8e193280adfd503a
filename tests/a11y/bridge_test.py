#!/usr/bin/python3
"""The window as a screen reader meets it: through the desktop accessibility bus.

    bridge_test.py VOLMIRA_BINARY [--dump]

Starts the window on a small fixture home under a private Xvfb and a private
session bus, walks the accessibility tree of each step in STEPS and drives the
window only through the bridge's own actions. Every shown control must have a
name and a press action, every tick box must be a check box, and the checked
state must follow a tick made through the bridge. With --dump it prints the
interactive controls of the Browse page instead (role | name | states | actions).

Each step's sheet or page must also expose, as a name or description, every
text of its line in SHOWN_TEXT; headings need names, names never show the
tree's synthetic paths, and a control described as "Unavailable" must be
insensitive. Keys go to the window through xdotool (steps with keys are left
out, with a note, where it is missing).

Exits 77 (skipped) when Xvfb, a session bus or pyatspi cannot be had.
"""

import fnmatch
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
SHOWN_WAIT = 30.0

# Roles a user operates; each needs a name and a press action.
OPERABLE = {"push button", "check box", "page tab", "radio button", "list item", "link",
            "combo box", "toggle button", "menu item", "switch"}


def skip(reason):
    print("SKIPPED: " + reason, flush=True)
    sys.exit(SKIP)


# ---------------------------------------------------------------- the fixture

def write_fixture(root):
    """A home whose Library has a few caches, a log and one pair of identical files."""
    home = os.path.join(root, "home")
    library = os.path.join(home, "Library")

    def put(relative, size, seed):
        path = os.path.join(library, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        block = bytes((seed * 31 + i * 7) % 251 for i in range(4096))
        with open(path, "wb") as out:
            for _ in range(size // 4096):
                out.write(block)

    put("Caches/com.example.Tool/cache.db", 256 * 1024, 1)
    put("Caches/com.example.Tool/index.bin", 64 * 1024, 2)
    put("Caches/com.example.Other/blob.bin", 128 * 1024, 3)
    put("Caches/com.example.Other/copy-a.bin", 96 * 1024, 9)
    put("Application Support/com.example.Tool/copy-b.bin", 96 * 1024, 9)
    put("Logs/com.example.Tool/tool.log", 32 * 1024, 4)
    # A second name outside the folder keeps cache.db's blocks: its review has a freed-space sentence.
    os.link(os.path.join(library, "Caches/com.example.Tool/cache.db"),
            os.path.join(library, "Logs/com.example.Tool/cache-link.db"))
    for folder in ("system", "data", "config", "runtime"):
        os.makedirs(os.path.join(root, folder), mode=0o700, exist_ok=True)
    return home


# ---------------------------------------------------------------- the session

class Session:
    """Xvfb, a session bus and the window, each ended by its own process id."""

    def __init__(self, binary, root, make_home=None):
        self.binary = binary
        self.root = root
        self.make_home = make_home or write_fixture
        self.xvfb = None
        self.bus = None
        self.app = None
        self.env = dict(os.environ)

    def start(self):
        for tool in ("Xvfb", "dbus-daemon"):
            if not shutil.which(tool):
                skip(tool + " is not installed")
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x860x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write)
        display = b""
        deadline = time.time() + SHOWN_WAIT
        while time.time() < deadline and not display.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                break
            display += chunk
        os.close(read)
        if not display.strip():
            skip("Xvfb did not start")
        self.env["DISPLAY"] = ":" + display.decode().strip()

        # Activated services (the accessibility bus and its registry) join the
        # bus daemon's process group, so they end with it.
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True, env=self.env)
        address = self.bus.stdout.readline().decode().strip()
        if not address:
            skip("no session bus could be started")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

        home = self.make_home(self.root)
        self.env.update({
            "HOME": home,
            "XDG_DATA_HOME": os.path.join(self.root, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
            "XDG_CACHE_HOME": os.path.join(self.root, "data", "cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "runtime"),
            "VOLMIRA_SYSTEM_ROOT": os.path.join(self.root, "system"),
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "NO_AT_BRIDGE": "0",
        })
        # The client below reads the bus address from the environment when it loads.
        os.environ.update({k: self.env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")})
        self.app = subprocess.Popen([self.binary], env=self.env, stdout=subprocess.DEVNULL,
                                    stderr=open(os.path.join(self.root, "window.log"), "wb"),
                                    start_new_session=True)

    def log(self):
        try:
            with open(os.path.join(self.root, "window.log"), errors="replace") as log:
                return log.read()[-3000:]
        except OSError:
            return ""

    def stop(self):
        for process in (self.app, self.bus, self.xvfb):
            if process is None or process.poll() is not None:
                continue
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()


# ---------------------------------------------------------------- the bridge

class Bridge:
    def __init__(self, pyatspi, glib):
        self.at = pyatspi
        self.context = glib.MainContext.default()
        self.app = None
        # Name changes as a screen reader hears them: (role, new name).
        self.heard = []
        pyatspi.Registry.registerEventListener(self.hear, "object:property-change:accessible-name")

    def hear(self, event):
        try:
            if self.app is not None and event.source.get_process_id() == self.app.get_process_id():
                self.heard.append((event.source.getRoleName(), event.source.name or ""))
        except Exception:
            pass

    def pump(self):
        while self.context.pending():
            self.context.iteration(False)

    def find_app(self, process, timeout=SHOWN_WAIT):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if process.poll() is not None:
                return None
            desktop = self.at.Registry.getDesktop(0)
            for index in range(desktop.childCount):
                candidate = desktop.getChildAtIndex(index)
                try:
                    if candidate is not None and candidate.get_process_id() == process.pid:
                        self.app = candidate
                        return candidate
                except Exception:
                    pass
            time.sleep(0.2)
        return None

    def walk(self):
        """Every shown node as (node, role, name, states, actions, description)."""
        self.pump()
        found = []
        stack = [self.app]
        while stack:
            node = stack.pop()
            try:
                node.clearCache()
                states = node.getState()
                if not (states.contains(self.at.STATE_SHOWING) and states.contains(self.at.STATE_VISIBLE)) \
                        and node is not self.app and node.getRoleName() not in ("frame", "window"):
                    continue
                role = node.getRoleName()
                names = {self.at.stateToString(s) for s in states.getStates()}
                try:
                    actions = node.queryAction()
                    acts = [actions.getName(i) for i in range(actions.nActions)]
                except NotImplementedError:
                    acts = []
                found.append((node, role, node.name or "", names, acts, node.description or ""))
                stack.extend(node.getChildAtIndex(i) for i in reversed(range(node.childCount)))
            except Exception:
                continue  # a node that went away while walking
        return found

    def wait_for(self, predicate, what, timeout=SHOWN_WAIT):
        deadline = time.time() + timeout
        while True:
            nodes = self.walk()
            hit = predicate(nodes)
            if hit:
                return hit
            if time.time() > deadline:
                raise Failure("gave up waiting for " + what)
            time.sleep(0.1)

    def keys(self, session, keys):
        """Presses `keys` (xdotool names) in the window, which gets the X focus first."""
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(session.app.pid),
                                 "--name", "Volmira"], env=session.env, capture_output=True, text=True,
                                timeout=20).stdout.split()
        if not window:
            raise Failure("the window is not on the display")
        subprocess.run(["xdotool", "windowfocus", "--sync", window[-1]], env=session.env, timeout=20)
        subprocess.run(["xdotool", "key", "--delay", "100"] + keys.split(), env=session.env, timeout=20)
        return True

    def act(self, node, action):
        actions = node.queryAction()
        for index in range(actions.nActions):
            if actions.getName(index) == action:
                return actions.doAction(index)
        raise Failure("%r offers no %s action" % (node.name, action))


class Failure(Exception):
    pass


def matching(nodes, role, name):
    """Nodes of `role` whose name matches the pattern `name` ("*" stands for any text)."""
    return [n for n in nodes if n[1] == role and fnmatch.fnmatchcase(n[2], name)]


# ---------------------------------------------------------------- the table

# Each step: what to do through the bridge, then what must then be shown.
# Actions: (action, role, name); expectations: (role, name, states that must
# hold, states that must not[, description]), a role with "!" for what must not be shown and
# with "~" for a name change announced since the step began.
# Names are patterns: "*" stands for any text.
STEPS = [
    ("Browse page",
     [],
     [("status bar", "Scan complete", set(), set()),
      ("heading", "System Data Estimate", set(), set()),
      ("push button", "Back", set(), {"sensitive", "enabled"}),
      ("page tab", "System Data", {"selected", "checked"}, set()),
      ("page tab", "Duplicate Finder", set(), {"selected"}),
      ("list", "System Data Estimate", set(), set()),
      ("list item", "Caches, *", {"focusable", "selectable"}, {"selected"}),
      ("check box", "Select Caches", set(), {"checked"}),
      ("push button", "Open Caches", set(), set()),
      ("push button", "Caches, *%", set(), set()),
      ("status bar", "0 selected", set(), set())]),
    ("Shift+Down from the first row, as the window opens",
     [("Keys", "shift+Down", "")],
     [("status bar", "2 selected", set(), set()),
      ("list item", "Caches, *", {"selected", "checked"}, {"focused"}),
      ("list item", "App Support, *", {"selected", "checked", "focused"}, set())]),
    ("The ticks cleared",
     [("Press", "push button", "Clear")],
     [("status bar", "0 selected", set(), set())]),
    ("Tick Caches through the bridge",
     [("Toggle", "check box", "Select Caches")],
     [("check box", "Select Caches", {"checked"}, set()),
      ("list item", "Caches, *", {"selected"}, set()),
      ("status bar", "1 selected", set(), set()),
      ("~status bar", "1 selected", set(), set()),
      ("~status bar", "Caches, * selected*", set(), set())]),
    ("Untick it with a press",
     [("Press", "check box", "Select Caches")],
     [("check box", "Select Caches", set(), {"checked"}),
      ("status bar", "0 selected", set(), set())]),
    ("Trash sheet opened and cancelled through the bridge",
     [("Toggle", "check box", "Select Caches"),
      ("Press", "push button", "Delete…")],
     [("dialog", "Item protected", set(), set()),
      ("push button", "Cancel", {"is default"}, set()),
      ("status bar", "1 selected", set(), set())]),
    ("Trash sheet cancelled",
     [("Press", "push button", "Cancel")],
     [("check box", "Select Caches", {"checked"}, set()),
      ("!dialog", "*", set(), set())]),
    ("Cleanup preview of a protected item",
     [("Press", "push button", "Cleanup Preview…")],
     [("dialog", "Cleanup Preview", set(), set()),
      ("push button", "Move to Trash", set(), {"sensitive", "enabled"}),
      ("push button", "Cancel", set(), set())]),
    ("Cleanup preview cancelled",
     [("Press", "push button", "Cancel")],
     [("!dialog", "*", set(), set())]),
    ("Privacy sheet",
     [("Press", "push button", "Privacy and usage reporting")],
     [("dialog", "Privacy", set(), set()),
      ("push button", "Done", {"is default"}, set())]),
    ("Privacy sheet closed",
     [("Press", "push button", "Done")],
     [("!dialog", "*", set(), set())]),
    ("A folder opened from its row",
     [("Press", "push button", "Clear"),
      ("Press", "list item", "Caches, *")],
     [("list", "Caches", set(), set()),
      ("check box", "Select com.example.Tool", set(), {"checked"})]),
    ("Back, then a folder opened from the storage map",
     [("Press", "push button", "Back"),
      ("Press", "push button", "Caches, *%")],
     [("list", "Caches", set(), set())]),
    ("The treemap chosen through the bridge",
     [("Press", "push button", "Back"),
      ("Press", "page tab", "Treemap")],
     [("page tab", "Treemap", {"selected", "checked"}, set()),
      ("page tab", "Bar", set(), {"selected"}),
      ("push button", "Caches, *%", set(), set())]),
    ("A folder opened from its treemap block",
     [("Press", "push button", "Caches, *%")],
     [("list", "Caches", set(), set())]),
    ("The review of a file",
     [("Press", "push button", "Open com.example.Tool"),
      ("Toggle", "check box", "Select cache.db"),
      ("Press", "push button", "Delete…")],
     # Its other name lies outside the folder, so it frees nothing known and Cancel is the default.
     [("dialog", "Review before moving to Trash", set(), set()),
      ("push button", "Cancel", {"is default"}, set()),
      ("push button", "Move to Trash", set(), {"is default"})]),
    ("The file moved to the Trash through the bridge",
     [("Press", "push button", "Move to Trash")],
     [("list", "System Data Estimate", set(), set()),
      ("status bar", "Scan complete", set(), set()),
      ("~status bar", "Scan complete", set(), set()),
      ("!~dialog", "Item protected", set(), set()),
      ("dialog", "Volmira", set(), set()),
      ("push button", "OK", {"is default"}, set())]),
    ("The notice dismissed",
     [("Press", "push button", "OK")],
     [("!dialog", "*", set(), set())]),
    ("Undo page",
     [("Press", "page tab", "Undo")],
     [("page tab", "Undo", {"selected"}, set()),
      ("list item", "cache.db, Moved to Trash, *", set(), set()),
      ("push button", "Restore…", set(), set())]),
    ("Restore sheet",
     [("Press", "push button", "Restore…")],
     [("dialog", "Restore item?", set(), set()),
      ("push button", "Restore", {"is default"}, set())]),
    ("Restore sheet cancelled",
     [("Press", "push button", "Cancel")],
     [("!dialog", "*", set(), set()),
      ("list item", "cache.db, Moved to Trash, *", set(), set())]),
    ("Duplicates page",
     [("Press", "page tab", "Duplicate Finder"),
      ("Press", "push button", "Find Duplicates")],
     [("page tab", "Duplicate Finder", {"selected"}, set()),
      ("check box", "Select copy-a.bin", set(), {"checked"}),
      ("check box", "Select copy-b.bin", set(), {"checked"})]),
    ("A duplicate ticked through the bridge",
     [("Toggle", "check box", "Select copy-a.bin")],
     [("check box", "Select copy-a.bin", {"checked"}, set()),
      ("status bar", "1 selected", set(), set())]),
    ("History page",
     [("Press", "page tab", "Storage History")],
     [("page tab", "Storage History", {"selected"}, set()),
      ("radio button", "*", {"checked"}, set())]),
    ("Help page",
     [("Press", "page tab", "Help & Support")],
     [("heading", "Help & Support", set(), set()),
      ("heading", "Keyboard shortcuts", set(), set())]),
    ("Advanced page and its sections",
     [("Press", "page tab", "Advanced"),
      ("Press", "page tab", "Growth Alerts")],
     [("page tab", "Growth Alerts", {"selected"}, set()),
      ("page tab", "App Storage", set(), {"selected"})]),
    ("App Storage",
     [("Press", "page tab", "App Storage")],
     [("page tab", "App Storage", {"selected"}, set()),
      ("heading", "App Storage", set(), set())]),
]

# What a sighted user reads on each step's sheet or page, which the bridge must
# hold as some shown node's name or description ("*" stands for any text; a
# leading "!" for text that must not be there). A pattern with "{2}" at its end
# must be found on two nodes (a size in its size line and in a sentence).
SHOWN_TEXT = {
    "Browse page": ["System Data Estimate", "*[0-9] KB", "Classification may differ from macOS",
                    "Cleanup Suggestions", "Items worth reviewing", "Click or tick to select*"],
    "Trash sheet opened and cancelled through the bridge": [
        "Item protected", "Caches", "Protected", "*/Library/Caches", "Up to * in Trash",
        "This Library location may contain essential settings*", "When the Trash is emptied*"],
    "The review of a file": [
        "Review before moving to Trash", "cache.db", "Review", "*/Caches/com.example.Tool/cache.db",
        "Up to 262 KB in Trash", "*262 KB*{2}", "When the Trash is emptied*"],
    "Cleanup preview of a protected item": [
        "Cleanup Preview", "Dry run · No files have been changed yet.", "Up to * selected",
        "Not counted, protected: Caches", "Items move to Trash. “At least” counts only blocks*",
        "Remove protected items from the selection before continuing.", "Caches", "*/Library/Caches", "Protected",
        "This Library location may contain essential settings*"],
    "Privacy sheet": ["Privacy", "Share anonymous usage counts", "While this is on, Volmira sends*",
                      "Usage reporting is not connected in this build."],
    "The file moved to the Trash through the bridge": ["Volmira", "Moved 1 items to Trash*"],
    "Undo page": ["Undo", "Restore items moved or sent to Trash by Volmira*", "cache.db, Moved to Trash, *[0-9]*"],
    "Restore sheet": ["Restore item?", "Move this item back to its original location.",
                      "*/Caches/com.example.Tool/cache.db"],
    "Duplicates page": ["Duplicate Finder", "2 identical files · up to *", "copy-a.bin*", "copy-b.bin*", "Keep this copy"],
    "History page": ["Storage History"],
    "Help page": ["Help & Support", "Keyboard shortcuts", "Review the ticked items for the Trash",
                  "Tick the rows from where you started", "Move and keep the ticks",
                  "Tick or untick the current row, keeping the other ticks",
                  "No support address is configured in this build.", "!*email the support team*"],
    "App Storage": ["App Storage", "Caches, logs, support files and containers grouped by likely app*",
                    "Expand *, *[0-9] KB"],
}


def missing_text(nodes, title):
    """The SHOWN_TEXT patterns of `title` that the shown nodes break."""
    texts = [t for node in nodes for t in (node[2], node[5]) if t]
    missed = []
    for pattern in SHOWN_TEXT.get(title, []):
        if pattern.startswith("!"):
            if any(fnmatch.fnmatchcase(t, pattern[1:]) for t in texts):
                missed.append(pattern)
            continue
        wanted = 2 if pattern.endswith("{2}") else 1
        plain = pattern[:-3] if wanted == 2 else pattern
        # A name or a description, or a sentence of a dialog's description.
        pieces = [p for node in nodes for p in ([node[2]] + ([node[5]] if node[1] != "dialog" else
                                                              [node[5]] + node[5].split(". "))) if p]
        holders = [n for n in nodes if fnmatch.fnmatchcase(n[2], plain)]
        if wanted == 1 and not any(fnmatch.fnmatchcase(p, plain) for p in pieces):
            missed.append(pattern)
        elif wanted == 2 and len(holders) < 2:
            missed.append(pattern)
    return missed



def audit(nodes):
    """What every page must hold: names, press actions, tick boxes as check boxes."""
    faults = []
    for _, role, name, states, actions, description in nodes:
        if role == "heading" and not name.strip():
            faults.append("a heading without a name")
        if "virtual:" in name or "virtual:" in description:
            faults.append("%s %r shows a synthetic path" % (role, name))
        if description == "Unavailable" and "sensitive" in states:
            faults.append("dimmed %s %r is sensitive" % (role, name))
        if role not in OPERABLE and not name.startswith("Select "):
            continue
        if not name.strip():
            faults.append("a %s without a name" % role)
        if role in OPERABLE and "Press" not in actions:
            faults.append("%s %r has no press action" % (role, name))
        if name.startswith("Select ") and role != "check box":
            faults.append("tick box %r is a %s, not a check box" % (name, role))
    return faults


def expectation_met(nodes, expected, heard=()):
    role, name, present, absent = expected[:4]
    description = expected[4] if len(expected) > 4 else None
    if role.startswith("!~"):
        return not any(r == role[2:] and fnmatch.fnmatchcase(n, name) for r, n in heard)
    if role.startswith("~"):
        return any(r == role[1:] and fnmatch.fnmatchcase(n, name) for r, n in heard)
    if role.startswith("!"):
        return not matching(nodes, role[1:], name)
    for node in matching(nodes, role, name):
        states = node[3]
        if present <= states and not (absent & states) and description in (None, node[5]):
            return True
    return False


def run_steps(bridge, session):
    can_type = shutil.which("xdotool") is not None
    for title, actions, expectations in STEPS:
        bridge.pump()
        bridge.heard.clear()
        if not can_type and any(a[0] == "Keys" for a in actions):
            print("left out (no xdotool): " + title, flush=True)
            continue
        for action, role, name in actions:
            if action == "Keys":
                bridge.keys(session, role)
                continue
            hits = bridge.wait_for(lambda nodes: matching(nodes, role, name), "%s %r" % (role, name))
            if not bridge.act(hits[0][0], action):
                raise Failure("%s: %s on %r was refused" % (title, action, name))
        try:
            nodes = bridge.wait_for(
                lambda nodes: nodes if all(expectation_met(nodes, e, bridge.heard) for e in expectations)
                and not missing_text(nodes, title) else None,
                title)
        except Failure:
            nodes = bridge.walk()
            missed = [e for e in expectations if not expectation_met(nodes, e, bridge.heard)]
            missed += ["text " + t for t in missing_text(nodes, title)]
            shown = "\n  ".join("%s | %r | %s | %s" % (n[1], n[2], ",".join(sorted(n[3])), n[5])
                                for n in nodes if n[1] in OPERABLE | {"dialog", "status bar", "list", "heading",
                                                                      "paragraph", "static", "label"})
            faults = "".join("\n  " + fault for fault in sorted(set(audit(nodes))))
            raise Failure("%s: not shown: %s%s\nshown:\n  %s" % (title, missed, faults, shown))
        faults = audit(nodes)
        if faults:
            raise Failure("%s:\n  %s" % (title, "\n  ".join(sorted(set(faults)))))
        print("ok: " + title, flush=True)


def dump(bridge):
    nodes = bridge.wait_for(lambda nodes: nodes if matching(nodes, "status bar", "Scan complete") else None,
                            "the first scan")
    for _, role, name, states, actions, description in nodes:
        if role in OPERABLE | {"list", "status bar", "dialog", "text", "scroll bar"} or actions:
            shown = sorted(states - {"enabled", "sensitive", "visible", "showing"}
                           | (set() if "enabled" in states else {"disabled"}))
            print("%s | %r | %s | %s%s" % (role, name, ",".join(shown), " ".join(actions),
                                            " | " + description if description else ""))


def main():
    if len(sys.argv) < 2 or not os.access(sys.argv[1], os.X_OK):
        print("usage: bridge_test.py VOLMIRA_BINARY [--dump]", file=sys.stderr)
        return 2
    root = tempfile.mkdtemp(prefix="volmira-a11y-")
    session = Session(sys.argv[1], root)
    try:
        session.start()
        try:
            import gi
            gi.require_version("Atspi", "2.0")
            from gi.repository import GLib
            import pyatspi
        except (ImportError, ValueError) as error:
            skip("no accessibility client library (%s)" % error)
        bridge = Bridge(pyatspi, GLib)
        if bridge.find_app(session.app) is None:
            if session.app.poll() is not None:
                print("the window exited early:\n" + session.log(), file=sys.stderr)
                return 1
            skip("the window never appeared on the accessibility bus")
        if "--dump" in sys.argv:
            dump(bridge)
        else:
            run_steps(bridge, session)
        return 0
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        print(session.log(), file=sys.stderr)
        return 1
    finally:
        session.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
