#!/usr/bin/env python3
"""The treemap through the desktop accessibility bus: its blocks are buttons
named "name, size, share"; arrows move the focus from block to block (each
focus heard, never the map itself in between) and Return opens the focused one.

Runs the window as bridge_test.py does (Xvfb, a session bus of its own, a
fixture home) and skips (exit 77) where those cannot start.
Usage: treemap_focus_test.py VOLMIRA_BINARY
"""
import fnmatch
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bridge_test as bt  # noqa: E402

RIGHT, LEFT, RETURN = 0xff53, 0xff51, 0xff0d


def main():
    if len(sys.argv) < 2 or not os.access(sys.argv[1], os.X_OK):
        print("usage: treemap_focus_test.py VOLMIRA_BINARY", file=sys.stderr)
        return 2
    root = tempfile.mkdtemp(prefix="volmira-a11y-map-")
    session = bt.Session(sys.argv[1], root)
    try:
        session.start()
        try:
            import gi
            gi.require_version("Atspi", "2.0")
            from gi.repository import GLib
            import pyatspi
        except (ImportError, ValueError) as error:
            bt.skip("no accessibility client library (%s)" % error)
        bridge = bt.Bridge(pyatspi, GLib)
        focused = []

        def on_focus(event):
            try:
                if event.detail1 == 1 and event.source.get_process_id() == session.app.pid:
                    focused.append((event.source.getRoleName(), event.source.name or ""))
            except Exception:
                pass

        pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
        if bridge.find_app(session.app) is None:
            bt.skip("the window never appeared on the accessibility bus")
        bridge.wait_for(lambda n: bt.matching(n, "status bar", "Scan complete"), "the first scan")
        tab = bridge.wait_for(lambda n: bt.matching(n, "page tab", "Treemap"), "the Treemap tab")
        bridge.act(tab[0][0], "Press")
        blocks = bridge.wait_for(lambda n: bt.matching(n, "push button", "*, *%"), "the treemap's blocks")
        names = [b[2] for b in blocks]
        view = bridge.wait_for(lambda n: bt.matching(n, "list", "Treemap"), "the treemap")
        view[0][0].queryComponent().grabFocus()
        time.sleep(0.5)
        bridge.pump()
        del focused[:]
        for key in (RIGHT, RIGHT, LEFT):
            pyatspi.Registry.generateKeyboardEvent(key, None, pyatspi.KEY_SYM)
            time.sleep(0.4)
            bridge.pump()
        if len(names) < 3:
            raise bt.Failure("fewer than three blocks: %r" % names)
        expected = [("push button", names[1]), ("push button", names[2]), ("push button", names[1])]
        if focused != expected:
            raise bt.Failure("arrows focused %r, expected %r" % (focused, expected))
        print("ok: arrows walk the blocks: " + ", ".join(n for _, n in focused), flush=True)
        pyatspi.Registry.generateKeyboardEvent(RETURN, None, pyatspi.KEY_SYM)
        opened = names[1].split(",")[0]
        bridge.wait_for(lambda n: [x for x in bt.matching(n, "list", "*") if fnmatch.fnmatchcase(x[2], opened)],
                        "the list of " + opened)
        print("ok: Return opens " + opened, flush=True)
        return 0
    except bt.Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        print(session.log(), file=sys.stderr)
        return 1
    finally:
        session.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
