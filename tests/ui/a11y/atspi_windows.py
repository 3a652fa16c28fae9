#!/usr/bin/python3
"""The windows as a screen reader finds them: the program run on a real
at-spi bus, every top-level window's role, name and states read back after
each step, and the help text and the browse window's buttons, each against
the values written out below.

    dbus-run-session -- /usr/bin/python3 atspi_windows.py MIZUTORI WORKDIR

Needs an X display with a window manager (the window manager stage's) and a
session bus of its own, on which the at-spi bus is started on demand. Exits
non-zero on the first difference."""

import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

PROGRAM, WORK = sys.argv[1], sys.argv[2]
TREE = os.path.join(WORK, "a11y-tree")

# Every window of the program, in the order the tree holds them, with the
# states of each; the results window is made at start-up and stays listed.
SEARCH_ACTIVE = ("frame", "Mizutori",
                 ["active", "enabled", "resizable", "sensitive", "showing", "visible"])
SEARCH_UNDER_HELP = ("frame", "Mizutori",
                     ["enabled", "resizable", "sensitive", "showing", "visible"])
SEARCH_HIDDEN = ("frame", "Mizutori", ["enabled", "resizable", "sensitive"])
RESULTS_UNSHOWN = ("frame", "検索結果", ["enabled", "resizable", "sensitive"])
HELP = ("dialog", "Mizutori Help", ["active", "enabled", "sensitive", "showing", "visible"])
RESULTS_ACTIVE = ("frame", "検索結果:needle",
                  ["active", "enabled", "resizable", "sensitive", "showing", "visible"])
RESULTS_BEHIND = ("frame", "検索結果:needle",
                  ["enabled", "resizable", "sensitive", "showing", "visible"])
# The browse window hands its focus to its view, so Qt counts the window
# focused too.
BROWSE_ACTIVE = ("frame", TREE + "/a.txt:needle",
                 ["active", "enabled", "focused", "resizable", "sensitive", "showing",
                  "visible"])

BROWSE_BEHIND = ("frame", TREE + "/a.txt:needle",
                 ["enabled", "resizable", "sensitive", "showing", "visible"])
MOD1_MASK = 1 << 3  # Alt

# The scroller: a text to read, the whole usage text in it.
HELP_TEXT_ROLE = "label"
HELP_TEXT_NAME = "本ソフトウェアの使い方"
HELP_TEXT_START = "[本ソフトウェアの使い方]\n===========================\n指定されたディレクトリ下の\n"
HELP_TEXT_END = "\nmizutori@example.org\nありがとうございました。\n☆☆☆☆☆☆☆☆☆☆☆☆☆☆☆"
HELP_TEXT_LINES = 81

# The browse window's buttons: name, hint (the description) and the key of
# the press action. With one browse window and the hit selected, copy and
# 検索画面表示 are enabled; paste (an empty clipboard) and the arrangement
# (one window) are not.
BROWSE_BUTTONS = [
    ("コピー", "コピー", ""),
    ("ペースト", "ペースト", None),
    ("カスケード", "カスケード (Alt+C)", None),
    ("垂直タイル", "垂直タイル (Alt+V)", None),
    ("水平タイル", "水平タイル (Alt+H)", None),
    ("検索画面表示", "検索画面表示 (Alt+S)", "Alt+S"),
]

failures = []
activations = []


def check(what, actual, expected):
    if actual != expected:
        failures.append(what)
        print(f"FAIL {what}:\n  got  {actual!r}\n  want {expected!r}")
    else:
        print(f"ok   {what}")


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait(what, condition, seconds=10.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        pump()
        try:
            result = condition()
        except GLib.Error:
            result = None  # an object gone or not yet there: ask again
        if result:
            return result
        time.sleep(0.05)
    raise SystemExit(f"FAIL {what}: not within {seconds} s")


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "mizutori":
            # Read fresh every time: what the program says now, not what
            # libatspi kept from before.
            app.set_cache_mask(Atspi.Cache.NONE)
            return app
    return None


def states(accessible):
    return sorted(pyatspi.stateToString(s) for s in accessible.getState().getStates())


def windows():
    app = application()
    return [w for w in app if w is not None] if app else []


def described(window):
    return (window.getRoleName(), window.name, states(window))


def tree():
    return [described(w) for w in windows()]


def find(root, role, name):
    if root.getRoleName() == role and root.name == name:
        return root
    for child in root:
        if child is not None:
            found = find(child, role, name)
            if found:
                return found
    return None


def on_activate(event):
    try:
        activations.append((event.source.getRoleName(), event.source.name))
    except GLib.Error:
        activations.append(("gone", ""))


def settled(expected):
    """The tree once it is as expected, or as it stands after the wait."""
    try:
        wait("the windows", lambda: tree() == expected, 5.0)
    except SystemExit:
        pass
    return tree()


def run(steps):
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    program = subprocess.Popen([PROGRAM, TREE], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        wait("the program on the bus", lambda: any(
            w.name == "Mizutori" and "active" in states(w) for w in windows()))
        steps()
    finally:
        program.terminate()
        program.wait(10)


def help_steps():
    check("start", settled([SEARCH_ACTIVE, RESULTS_UNSHOWN]), [SEARCH_ACTIVE, RESULTS_UNSHOWN])
    search = windows()[0]
    pump()
    del activations[:]
    find(search, "push button", "ヘルプ").queryAction().doAction(0)
    expected = [SEARCH_UNDER_HELP, RESULTS_UNSHOWN, HELP]
    check("help shown", settled(expected), expected)
    check("help activated", activations[-1:], [("dialog", "Mizutori Help")])
    help_window = windows()[2]
    text = find(help_window, HELP_TEXT_ROLE, HELP_TEXT_NAME)
    check("help text found", text is not None, True)
    if text is None:
        return
    whole = text.queryText().getText(0, -1)
    check("help text start", whole[:len(HELP_TEXT_START)], HELP_TEXT_START)
    check("help text end", whole[-len(HELP_TEXT_END):], HELP_TEXT_END)
    check("help text lines", len(whole.split("\n")), HELP_TEXT_LINES)
    check("help description", text.description, whole)


def browse_steps():
    search = windows()[0]
    combo = find(search, "combo box", "検索文字列")
    edit = [c for c in combo if c.getRoleName() == "text"][0]
    edit.queryEditableText().setTextContents("needle")
    del activations[:]
    find(search, "push button", "検索").queryAction().doAction(0)
    expected = [SEARCH_HIDDEN, RESULTS_ACTIVE]
    check("results shown", settled(expected), expected)
    check("results activated", activations[-1:], [("frame", "検索結果:needle")])
    del activations[:]
    # The results list has the keyboard on its first line: Enter opens it.
    pyatspi.Registry.generateKeyboardEvent(0xFF0D, None, pyatspi.KEY_SYM)
    expected = [SEARCH_HIDDEN, RESULTS_BEHIND, BROWSE_ACTIVE]
    check("browse window shown", settled(expected), expected)
    check("browse window activated", activations[-1:], [("frame", TREE + "/a.txt:needle")])
    panel = [c for c in windows()[2] if c.getRoleName() == "frame"][0]

    def buttons():
        found = []
        for button in panel:
            action = button.queryAction()
            # A disabled button offers no action, and so no key, to press.
            key = action.getKeyBinding(0) if action.nActions else None
            found.append((button.name, button.description, key))
        return found

    # The buttons are enabled as the window's tick finds them, a tenth of a
    # second after it shows: on a slow machine they are read before that.
    try:
        wait("the browse buttons", lambda: buttons() == BROWSE_BUTTONS, 5.0)
    except SystemExit:
        pass
    check("browse buttons", buttons(), BROWSE_BUTTONS)
    # Alt+S through the X server, with the keyboard in the view: the
    # results window comes forward.
    del activations[:]
    pyatspi.Registry.generateKeyboardEvent(MOD1_MASK, None, pyatspi.KEY_LOCKMODIFIERS)
    pyatspi.Registry.generateKeyboardEvent(ord("s"), None, pyatspi.KEY_SYM)
    pyatspi.Registry.generateKeyboardEvent(MOD1_MASK, None, pyatspi.KEY_UNLOCKMODIFIERS)
    expected = [SEARCH_HIDDEN, RESULTS_ACTIVE, BROWSE_BEHIND]
    check("results forward by Alt+S", settled(expected), expected)
    check("results activated by Alt+S", activations[-1:], [("frame", "検索結果:needle")])


def main():
    os.makedirs(TREE, exist_ok=True)
    with open(os.path.join(TREE, "a.txt"), "wb") as f:
        f.write(b"needle here\r\nsecond line\r\n")
    pyatspi.Registry.registerEventListener(on_activate, "window:activate")
    started = time.monotonic()
    run(help_steps)
    run(browse_steps)
    print(f"at-spi tree checked in {time.monotonic() - started:.1f} s")
    if failures:
        print(f"{len(failures)} failed: {', '.join(failures)}")
        sys.exit(1)


main()
