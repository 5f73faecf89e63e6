"""What the program says about this desktop, checked as a user meets it (run by
platform-words.e2e.sh inside the desktop that desktop-env.sh makes, with atspi_start):

- no text of the settings window, of any dashboard page or of the tray menu names another
  platform's keys, computer, panes or permissions;
- with its shortcut held by another X client the Permissions row "Keyboard (hotkey + paste)"
  reads "Required" and the tray menu warns; once that client lets go both recover within 4 s
  and the shortcut dictates;
- with no input device in the sound server the "Microphone" row reads "Required" and a dictation
  fails with the message that says so; an input device coming back turns it "Granted" in 2 s.

Every wait has a deadline; nothing sleeps for timing.
"""
import glob
import os
import re
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi  # noqa: E402
import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402
import dashboard_pages_e2e as pages  # noqa: E402
import settings_e2e as settings  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SETTINGS_TITLE = "Dovrane Tarvel Settings"
DASHBOARD_TITLE = "Dovrane Tarvel"
KEYBOARD_ROW = "Keyboard (hotkey + paste)"
MICROPHONE_ROW = "Microphone"
HOTKEY_WARNING = "⚠️ Hotkey inactive: another program holds the shortcut"
NO_MICROPHONE = "No microphone found. Check your desktop's sound settings."
CONSOLE_LINE = "DovraneTarvel: could not grab the shortcut. Is another program holding it?"
# Words of another platform that no text of the program may use.
FOREIGN = [re.compile(p) for p in (r"\bMac\b", r"macOS", r"\bFn\b", "⌘", "⌥", "⌃",
                                   r"(?i)keychain", r"System Settings", r"menu bar",
                                   r"Input Monitoring")]
failures = []


def check(ok, what):
    print(("   ok: " if ok else "   FAIL: ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def within(condition, seconds, what):
    """check() that condition comes true within seconds; returns the seconds it took."""
    start = time.monotonic()
    try:
        atspi.wait_for(condition, seconds, what=what)
        took = time.monotonic() - start
        check(True, f"{what} ({took:.2f} s)")
        return took
    except TimeoutError:
        check(False, f"{what} within {seconds} s")
        return None


# --- Reading texts ----------------------------------------------------------------------------


def texts(root):
    """Every name, description and text below root, hidden nodes included."""
    found = set()
    for node in atspi.walk(root, only_showing=False):
        try:
            for text in (node.name, node.description, atspi.text_of(node)):
                if text:
                    found.add(text)
        except Exception:
            continue
    return found


def foreign_words(found):
    return sorted(t for t in found if any(p.search(t) for p in FOREIGN))


def check_words(where, found):
    bad = foreign_words(found)
    check(not bad and len(found) > 5,
          f"{where}: {len(found)} texts, none with another platform's words {bad}")


# Popup menus that came on screen, from their "showing" events: a popup is no child of the
# application over AT-SPI, so this is the one way to its items.
popups = []


def on_showing(event):
    try:
        if event.detail1 == 1 and event.source.getRoleName() == "popup menu":
            popups.append(event.source)
    except Exception:  # a node that went away already
        pass


def dispatch():
    """Delivers the AT-SPI events that have arrived (no main loop runs here)."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def menu_windows():
    """The program's visible windows larger than the tray icon."""
    found = set()
    for w in settings.xdotool("search", "--onlyvisible", "--classname", "dovrane-tarvel"):
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", w],
                             capture_output=True, text=True).stdout
        g = dict(line.split("=", 1) for line in out.split())
        if int(g.get("WIDTH", 0)) > 32 and int(g.get("HEIGHT", 0)) > 32:
            found.add(w)
    return found


def tray_menu(choose=None):
    """Opens the tray menu and returns its items' texts; then chooses the item named choose, or
    closes the menu with Escape."""
    x, y = atspi.wait_for(settings.tray_icon, 15, what="the tray icon")
    before = menu_windows()

    def shown():
        dispatch()
        return popups[seen:]
    # Right after a menu closed, Qt may take the next click for the closing one: click again
    # when no menu came.
    for _ in range(3):
        dispatch()
        seen = len(popups)
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "3"])
        try:
            menu = atspi.wait_for(shown, 2, what="the tray menu's showing event")[-1]
            break
        except TimeoutError:
            continue
    else:
        raise TimeoutError("the tray menu did not open")
    nodes = [n for n in atspi.walk(menu, only_showing=False)
             if n.getRoleName() == "menu item" and n.name]
    items = [n.name for n in nodes]
    # Keys and actions reach the menu only once it is mapped and holds the keyboard.
    atspi.wait_for(lambda: menu_windows() - before, 5, what="the tray menu on screen")
    if choose is not None:
        atspi.press(next(n for n in nodes if n.name == choose))  # the caller waits for its effect
        return items
    subprocess.run(["xdotool", "key", "Escape"])
    atspi.wait_for(lambda: not menu_windows() - before, 5, what="the tray menu to close")
    return items


def row_status(win, row):
    """The "Granted" or "Required" beside a Permissions row's caption."""
    caption = atspi.find(win, role="label", name=row)
    _, top, _, height = pages.extents(caption)
    for status in atspi.find_all(win, role="label"):
        if status.name in ("Granted", "Required"):
            _, y, _, h = pages.extents(status)
            if top <= y + h / 2 <= top + height:
                return status.name
    return None


# --- The steps --------------------------------------------------------------------------------


def shortcut():
    subprocess.run(["xdotool", "keydown", "Super_L", "keydown", "space", "keyup", "space",
                    "keyup", "Super_L"])


def recordings():
    return glob.glob(os.path.join(os.environ["E2E_TMP"], "dovranetarvel-*.wav"))


def pactl(*args):
    return subprocess.run(["pactl", *args], capture_output=True, text=True, check=True).stdout


def steps(program, groq, holder):
    within(lambda: any(CONSOLE_LINE in line for line in program.lines), 15,
           "the console says the shortcut is held elsewhere")
    check(HOTKEY_WARNING in tray_menu(), "the tray menu warns that the hotkey is inactive")

    tray_menu("Settings…")
    win = atspi.window(SETTINGS_TITLE)
    atspi.find(win, role="label", name=KEYBOARD_ROW)
    check(row_status(win, KEYBOARD_ROW) == "Required",
          f"{KEYBOARD_ROW} reads Required while another client holds the shortcut")
    check(row_status(win, MICROPHONE_ROW) == "Granted", "Microphone reads Granted")
    check(not atspi.find_all(win, role="push button", name="Open", only_showing=False),
          "no Open button")
    check(bool(atspi.find_all(win, role="label", name="Super+Space")), "the key cap Super+Space")

    # The other client lets go: the next check grabs the shortcut.
    holder.stdin.write("\n")
    holder.stdin.flush()
    holder.wait(5)
    within(lambda: row_status(win, KEYBOARD_ROW) == "Granted" and HOTKEY_WARNING not in tray_menu(),
           4, f"once the other client lets go, {KEYBOARD_ROW} reads Granted and the tray menu's "
           "warning is gone")

    # A capture's hint, then every text of the window.
    settings.focus_window()
    atspi.press(atspi.find(win, role="push button", name="Change"))
    atspi.find(win, role="label", contains="Press your shortcut")
    subprocess.run(["xdotool", "key", "a"])
    atspi.find(win, role="label", contains="Hold Super, Ctrl, Alt, Shift or Hyper as well")
    window_texts = texts(win)
    subprocess.run(["xdotool", "key", "Escape"])
    atspi.gone(win, role="label", contains="Hold Super, Ctrl, Alt, Shift or Hyper")
    check_words("the settings window", window_texts)
    check_words("the tray menu", set(tray_menu()))

    # The shortcut dictates.
    check(not recordings(), "no recording yet")
    shortcut()
    within(lambda: len(recordings()) == 1, 5, "Super+Space starts a recording")
    subprocess.run(["paplay", f"--device={os.environ['E2E_SINK']}",
                    os.environ["E2E_SPEECH_WAV"]], check=True)
    sent = len(groq.seen("POST", "/audio/transcriptions"))
    shortcut()
    within(lambda: len(groq.seen("POST", "/audio/transcriptions")) > sent, 20,
           "and the dictation is sent")

    # Every dashboard page.
    tray_menu("Open Dovrane Tarvel")
    frame = atspi.window(DASHBOARD_TITLE, timeout=20)
    dashboard_texts = set()
    for title in ("Dictation", "Insights", "Dictionary", "Labs", "Settings"):
        pages.choose_section(frame, title)
        dashboard_texts |= texts(frame)
    check_words("the dashboard's pages", dashboard_texts)

    # No input device: the virtual source goes, and only the sink's monitor is left (which Qt
    # does not offer as an input).
    module = next(line.split()[0] for line in pactl("list", "short", "modules").splitlines()
                  if "module-virtual-source" in line)
    pactl("unload-module", module)
    within(lambda: row_status(win, MICROPHONE_ROW) == "Required", 2,
           "Microphone reads Required without an input device")
    started = len(recordings())
    shortcut()
    within(lambda: any(NO_MICROPHONE in t for t in tray_menu()), 5,
           "a dictation fails with: " + NO_MICROPHONE)
    check(len(recordings()) == started, "and records nothing")
    pactl("load-module", "module-virtual-source", "source_name=mic",
          f"master={os.environ['E2E_SINK']}.monitor")
    within(lambda: row_status(win, MICROPHONE_ROW) == "Granted", 2,
           "Microphone reads Granted once an input device is back")


def main():
    pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
    # Another client holds Super+Space before the program starts.
    holder = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "hold_shortcut.py")],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    if holder.stdout.readline().strip() != "held":
        print("   FAIL: the other client could not grab Super+Space")
        return 1
    groq = settings.FakeGroq()
    env = dict(os.environ, TARVEL_GROQ_API_BASE=groq.base, TMPDIR=os.environ["E2E_TMP"],
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_LOGGING_RULES="tarvel.audio.debug=true;tarvel.hotkey.debug=true")
    program = settings.Program(os.environ["E2E_BINARY"], env)
    try:
        steps(program, groq, holder)
    except Exception as error:  # a step the rest depends on failed
        traceback.print_exc()
        check(False, f"{type(error).__name__}: {error}")
    finally:
        program.stop()
        if holder.poll() is None:
            holder.kill()
        if failures:
            print("--- program output ---\n" + "\n".join(program.lines[-80:]))
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
