"""The dashboard window end to end (run by dashboard.e2e.sh inside the desktop it makes)."""
import datetime
import json
import os
import subprocess
import sys
import uuid

from Xlib import X, XK, display, error, protocol

import atspi

BINARY = os.environ["E2E_BINARY"]
DATA = os.path.join(os.environ["XDG_DATA_HOME"], "Dovrane Tarvel")
HISTORY = os.path.join(DATA, "history.json")
SETTINGS = os.path.join(os.environ["XDG_CONFIG_HOME"], "Dovrane Tarvel", "settings.ini")
TITLE = "Dovrane Tarvel"
# Where a record row's buttons are, from the row's right edge and top (the delegate's layout:
# 20 of padding, two 24-point buttons 4 apart, 10 from the top).
COPY_FROM_RIGHT, TRASH_FROM_RIGHT, BUTTONS_FROM_TOP = 60, 32, 22

failures = []


def check(ok, what):
    print(("   ok: " if ok else "   FAIL: ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs).stdout


# --- the seeded history ---------------------------------------------------------------------

# Records whose texts run over several lines (by their index in the seeded history).
MULTI_LINE = {9: "Line one of record nine\nLine two", 10: "Line one of record ten\nLine two\nLine three"}


def seed_history(count):
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    records = []
    for i in range(count):
        text = MULTI_LINE.get(i, f"Dashboard record number {i} about the quarterly figures")
        records.append({
            "id": str(uuid.uuid4()).upper(),
            "date": (now - datetime.timedelta(minutes=7 * i)).strftime("%Y-%m-%dT%H:%M:%SZ"),
            "durationSeconds": 3.5,
            "wordCount": len(text.split()),
            "text": text,
            "rawText": "um " + text,
            "transcribeMs": 1200,
            "cleanupMs": 600,
        })
    os.makedirs(DATA, mode=0o700, exist_ok=True)
    with open(HISTORY, "w") as f:
        json.dump(records, f, indent=2)
    return records


def history():
    with open(HISTORY) as f:
        return json.load(f)


def texts(records):
    return [r["text"] for r in records]


def setting(key):
    with open(SETTINGS) as f:
        for line in f:
            if line.startswith(key + "="):
                value = line[len(key) + 1:].rstrip("\n")
                return value[1:-1] if value.startswith('"') and value.endswith('"') else value
    return None


# --- X11: windows, pointer, tray ------------------------------------------------------------

x = display.Display()


def xdotool(*args):
    return subprocess.run(("xdotool",) + args, capture_output=True, text=True).stdout


def dashboard_windows():
    return [int(w) for w in xdotool("search", "--onlyvisible", "--name", f"^{TITLE}$").split()
            if geometry(int(w))[2] >= 700]


def geometry(xid):
    values = {}
    for line in xdotool("getwindowgeometry", "--shell", str(xid)).splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value) if value.lstrip("-").isdigit() else value
    return values.get("X", 0), values.get("Y", 0), values.get("WIDTH", 0), values.get("HEIGHT", 0)


def viewable(xid):
    try:
        return x.create_resource_object("window", xid).get_attributes().map_state == X.IsViewable
    except error.BadWindow:  # destroyed: Qt makes a new window for each menu it shows
        return False


def close_window(xid):
    """What a window manager's close button does: WM_DELETE_WINDOW."""
    window = x.create_resource_object("window", xid)
    message = protocol.event.ClientMessage(
        window=window, client_type=x.intern_atom("WM_PROTOCOLS"),
        data=(32, [x.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
    window.send_event(message, event_mask=X.NoEventMask)
    x.flush()
    atspi.wait_for(lambda: not viewable(xid), what="the window to close")


def painted(xid):
    """Whether the window shows more than a plain background."""
    window = x.create_resource_object("window", xid)
    size = window.get_geometry()
    pixels = window.get_image(0, 0, size.width, size.height, X.ZPixmap, 0xffffffff).data
    return len({pixels[i:i + 4] for i in range(0, len(pixels), 4 * 97)}) > 3


def super_space_free():
    """Whether Super+Space can be grabbed here; the program's live shortcut holds it otherwise."""
    failures = []
    root = x.screen().root
    code = x.keysym_to_keycode(XK.string_to_keysym("space"))
    root.grab_key(code, X.Mod4Mask, True, X.GrabModeAsync, X.GrabModeAsync,
                  onerror=lambda *args: failures.append(args))
    x.sync()
    if not failures:
        root.ungrab_key(code, X.Mod4Mask)
        x.sync()
    return not failures


def tray_window():
    for w in xdotool("search", "--classname", "dovrane-tarvel").split():
        left, top, width, height = geometry(int(w))
        if width <= 32 and height <= 32 and top < 24 and left > 0:
            return int(w)
    return None


def tray_icon():
    xid = tray_window()
    if xid is None:
        return None
    left, top, width, height = geometry(xid)
    return left + width // 2, top + height // 2


def mapped(xid):
    """What xwininfo says of the window's map state."""
    out = subprocess.run(["xwininfo", "-id", str(xid)], capture_output=True, text=True).stdout
    return "Map State: IsViewable" in out


def cardinal(xid, name):
    value = x.create_resource_object("window", xid).get_full_property(x.intern_atom(name),
                                                                      X.AnyPropertyType)
    return value.value[0] if value is not None and len(value.value) else None


def root_request(xid, name, data):
    """A client message to the root window, as a pager sends one."""
    root = x.screen().root
    message = protocol.event.ClientMessage(window=x.create_resource_object("window", xid),
                                           client_type=x.intern_atom(name),
                                           data=(32, (data + [0] * 5)[:5]))
    root.send_event(message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    x.flush()


def program_windows():
    return set(xdotool("search", "--onlyvisible", "--classname", "dovrane-tarvel").split())


def open_from_tray():
    left, top = atspi.wait_for(tray_icon, 15, what="the tray icon")
    before = program_windows()
    # The menu is up once a window of ours more shows (menus are not on the AT-SPI tree).
    # Qt closes the menus of an application that has just lost its active window: a menu asked
    # for right after the dashboard closed can vanish at once, and then the user clicks again.
    for attempt in range(3):
        # Onto the icon from beside it, as a hand moves there.
        xdotool("mousemove", str(left - 40), str(top + 40))
        xdotool("mousemove", str(left), str(top), "click", "3")
        try:
            menu = atspi.wait_for(lambda: next(iter(program_windows() - before), None), 1.5,
                                  what="the tray menu")
            break
        except TimeoutError:
            if attempt == 2:
                raise
    # Keys reach it once it has drawn itself.
    atspi.wait_for(lambda: painted(int(menu)), what="the tray menu drawn")
    xdotool("key", "Down", "Return")
    atspi.wait_for(lambda: not viewable(int(menu)), what="the tray menu to close")
    return atspi.wait_for(lambda: next(iter(dashboard_windows()), None),
                          what="the dashboard window")


def click_at(left, top):
    # Two moves: the row under the pointer is hovered only once it has seen the pointer move.
    xdotool("mousemove", str(left - 3), str(top))
    xdotool("mousemove", str(left), str(top))
    xdotool("click", "1")


def extents(node):
    """Where the node is on the screen, once two readings agree: a list lays its rows out again
    a moment after they change."""
    def read():
        e = node.queryComponent().getExtents(atspi.pyatspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height
    last = [read()]

    def settled():
        now = read()
        same = now == last[0]
        last[0] = now
        return now if same else None
    return atspi.wait_for(settled, what="the row's place")


# --- AT-SPI: the window's parts -------------------------------------------------------------

def record_cell(frame, text):
    listing = atspi.find(frame, role="list", name="Dictations")
    return atspi.wait_for(lambda: next((c for c in (listing.getChildAtIndex(i)
                                                    for i in range(listing.childCount))
                                        if c is not None and c.name == text), None),
                          what=f"the row {text!r}")


def row_count(frame):
    return atspi.find(frame, role="list", name="Dictations").childCount


def choose_section(frame, title):
    sidebar = atspi.find(frame, role="list", name="Sections")
    item = atspi.wait_for(lambda: next((c for c in (sidebar.getChildAtIndex(i)
                                                    for i in range(sidebar.childCount))
                                        if c is not None and c.name == title), None),
                          what=f"the sidebar row {title!r}")
    left, top, width, height = extents(item)
    click_at(left + width // 2, top + height // 2)
    atspi.wait_for(lambda: item.getState().contains(atspi.pyatspi.STATE_SELECTED),
                   what=f"{title} chosen")


def desktops(xid):
    """With a window manager that keeps desktops: the dashboard left open on the first desktop
    and opened from the tray on the second comes to the second, the user staying there."""
    wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    try:
        root = x.screen().root.id
        atspi.wait_for(lambda: (cardinal(root, "_NET_NUMBER_OF_DESKTOPS") or 0) >= 2
                       and cardinal(xid, "_NET_WM_DESKTOP") is not None,
                       what="openbox managing the dashboard")
        if not viewable(xid):
            open_from_tray()
        # The tray host on every desktop, as a desktop's panel is.
        for panel in xdotool("search", "--class", "trayer").split():
            root_request(int(panel), "_NET_WM_DESKTOP", [0xFFFFFFFF, 2])
        root_request(xid, "_NET_WM_DESKTOP", [0, 2])
        root_request(root, "_NET_CURRENT_DESKTOP", [0, X.CurrentTime])
        atspi.wait_for(lambda: cardinal(root, "_NET_CURRENT_DESKTOP") == 0
                       and cardinal(xid, "_NET_WM_DESKTOP") == 0 and viewable(xid),
                       what="the dashboard open on desktop 1")
        root_request(root, "_NET_CURRENT_DESKTOP", [1, X.CurrentTime])
        atspi.wait_for(lambda: cardinal(root, "_NET_CURRENT_DESKTOP") == 1 and not viewable(xid),
                       what="desktop 2, the dashboard out of sight")
        open_from_tray()
        try:
            atspi.wait_for(lambda: viewable(xid) and cardinal(xid, "_NET_WM_DESKTOP") == 1, 5,
                           what="the dashboard on desktop 2")
        except TimeoutError:
            pass
        check(cardinal(xid, "_NET_WM_DESKTOP") == 1 and viewable(xid)
              and cardinal(root, "_NET_CURRENT_DESKTOP") == 1,
              "opened from desktop 2, the dashboard is on desktop 2 "
              f"(window on {cardinal(xid, '_NET_WM_DESKTOP')}, "
              f"user on {cardinal(root, '_NET_CURRENT_DESKTOP')}, viewable {viewable(xid)})")
        active = cardinal(root, "_NET_ACTIVE_WINDOW")
        check(active == xid, f"and it is the active window ({active} is, {xid} expected)")
    finally:
        wm.terminate()
        wm.wait(10)


def main():
    records = seed_history(12)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", TMPDIR=os.environ["E2E_TMP"],
               QT_LOGGING_RULES="tarvel.dashboard.debug=true")
    log_path = os.path.join(os.environ["E2E_SCRATCH"], "dashboard-program.log")
    log = open(log_path, "w")
    program = subprocess.Popen([BINARY], env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        app = atspi.application()
        scenario(app, program, records, log_path)
    finally:
        if program.poll() is None:
            program.terminate()
            program.wait(10)
    if failures:
        print(open(log_path).read())
    return 1 if failures else 0


def scenario(app, program, records, log_path):
    xid = open_from_tray()
    left, top, width, height = geometry(xid)
    frame = atspi.window(TITLE)
    check(frame is not None, "the window is titled Dovrane Tarvel")
    # The sizes are the content's, below the window's menu bar.
    bar = extents(atspi.find(frame, role="menu bar"))[3]
    check((width, height - bar) == (960, 640),
          f"opened from the tray menu with its content at 960 x 640 ({width} x {height - bar})")
    atspi.wait_for(lambda: "activation policy: regular" in open(log_path).read(),
                   what="the regular policy")

    # Closing keeps the window: the same X window comes back where it was.
    close_window(xid)
    atspi.wait_for(lambda: "activation policy: accessory" in open(log_path).read(),
                   what="the accessory policy")
    again = open_from_tray()
    check(again == xid, "the same X window after close and reopen")
    check(geometry(again)[:2] == (left, top), "it comes back where it was")

    # Moved off every screen, closed and reopened: centred again.
    xdotool("windowmove", str(xid), "3000", "3000")
    atspi.wait_for(lambda: geometry(xid)[:2] == (3000, 3000), what="the move")
    close_window(xid)
    open_from_tray()
    moved = geometry(xid)
    screen = x.screen()
    check(abs(moved[0] + moved[2] // 2 - screen.width_in_pixels // 2) <= 2
          and 0 <= moved[1] and moved[1] + moved[3] <= screen.height_in_pixels,
          f"a window off every screen comes back centred ({moved[0]}, {moved[1]})")

    # Hide (Ctrl+H) hides the window, never the tray icon; the tray's open item brings it back.
    tray = tray_window()
    check(tray is not None and mapped(tray), "the tray icon is mapped")
    xdotool("windowfocus", "--sync", str(xid))
    xdotool("key", "ctrl+h")
    atspi.wait_for(lambda: not viewable(xid), what="the dashboard hidden")
    check(mapped(tray), "after Ctrl+H the tray icon is still mapped")
    check(open_from_tray() == xid and viewable(xid),
          "the tray's Open Dovrane Tarvel shows the hidden window again")
    check(mapped(tray), "the tray icon stays mapped")

    frame = atspi.window(TITLE)
    banner = "Add a transcription key under Settings, Advanced"
    check(not atspi.find_all(frame, role="label", name=banner), "no banner while the key is stored")
    run("secret-tool", "clear", "service", "com.dovrane.tarvel", "account", "groq_api_key")
    try:
        atspi.find(frame, role="label", name=banner, timeout=2.5)
        check(True, "the banner appears within 2 s of the key being removed")
    except TimeoutError:
        check(False, "the banner appears within 2 s of the key being removed")
    subprocess.run(["secret-tool", "store", "--label=Dovrane Tarvel groq_api_key", "service",
                    "com.dovrane.tarvel", "account", "groq_api_key"], input="gsk_again",
                   text=True, check=True)
    try:
        atspi.gone(frame, role="label", name=banner, timeout=2.5)
        check(True, "the banner goes within 2 s of the key being stored")
    except TimeoutError:
        check(False, "the banner goes within 2 s of the key being stored")

    # "Open Settings" on the banner: the settings page, with Advanced open.
    run("secret-tool", "clear", "service", "com.dovrane.tarvel", "account", "groq_api_key")
    atspi.press(atspi.find(frame, role="push button", name="Open Settings", timeout=4))
    atspi.wait_for(lambda: setting("advancedExpanded") == "true", what="advancedExpanded")
    check(True, "Open Settings stores advancedExpanded=true")
    advanced = atspi.find(frame, role="check box", name="Advanced: bring your own API key")
    check(atspi.checked(advanced), "Open Settings shows the settings page with Advanced open")
    subprocess.run(["secret-tool", "store", "--label=Dovrane Tarvel groq_api_key", "service",
                    "com.dovrane.tarvel", "account", "groq_api_key"], input="gsk_again",
                   text=True, check=True)

    # Closing the dashboard ends a shortcut capture started on its settings page.
    atspi.wait_for(lambda: not super_space_free(), what="the live shortcut")
    atspi.press(atspi.find(frame, role="push button", name="Change"))
    atspi.find(frame, role="label", name="Press your shortcut")
    atspi.wait_for(super_space_free, what="the live shortcut released for the capture")
    close_window(xid)
    atspi.wait_for(lambda: not super_space_free(), what="the live shortcut back")
    check(True, "closing the dashboard ends a running shortcut capture")
    open_from_tray()
    frame = atspi.window(TITLE)
    check(atspi.find(frame, role="push button", name="Change") is not None
          and not atspi.find_all(frame, role="label", name="Press your shortcut"),
          "reopened, the settings page shows no capture")
    choose_section(frame, "Dictation")

    # A record of several lines is as tall as its lines: each line adds the same height.
    heights = [extents(record_cell(frame, records[i]["text"]))[3] for i in (8, 9, 10)]
    line = heights[1] - heights[0]
    check(line >= 10 and abs(heights[2] - heights[0] - 2 * line) <= 2,
          f"rows of one, two and three lines are as tall as their lines ({heights})")

    # Search narrows the list as it is typed.
    search = atspi.find(frame, role="text", name="Search transcripts")
    check(row_count(frame) == 13, f"the whole history: a header and 12 rows ({row_count(frame)})")
    atspi.focus(search)
    xdotool("type", "--delay", "20", "NUMBER 7 ")
    atspi.wait_for(lambda: row_count(frame) == 2, what="the search to narrow the list")
    check(True, "search narrows the list to the one match")
    atspi.set_text(search, "")
    atspi.wait_for(lambda: row_count(frame) == 13, what="the whole list back")

    # The trash button removes exactly that record.
    victim = records[3]["text"]
    cell = record_cell(frame, victim)
    left, top, width, _ = extents(cell)
    click_at(left + width - TRASH_FROM_RIGHT, top + BUTTONS_FROM_TOP)
    atspi.wait_for(lambda: len(history()) == 11, what="the record deleted from history.json")
    atspi.wait_for(lambda: row_count(frame) == 12, what="the row gone from the list")
    check(texts(history()) == [t for t in texts(records) if t != victim],
          "the trash button removes exactly that record from history.json")

    # Copy puts exactly the record's text on the clipboard.
    chosen = records[5]["text"]
    cell = record_cell(frame, chosen)
    left, top, width, _ = extents(cell)
    click_at(left + width - COPY_FROM_RIGHT, top + BUTTONS_FROM_TOP)
    clip = lambda: subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                                  text=True, timeout=5).stdout
    try:
        atspi.wait_for(lambda: clip() == chosen, what="the copied text")
    except TimeoutError:
        pass
    copied = clip()
    check(copied == chosen, f"Copy puts exactly the record's text on the clipboard ({copied!r})")

    # Clear all: cancelled leaves the file as it was, confirmed empties it.
    before = open(HISTORY, "rb").read()
    page_button = atspi.find(frame, role="push button", name="Clear history")
    atspi.press(page_button)
    cancel = atspi.find(app, role="push button", name="Cancel")
    dialog = atspi.wait_for(lambda: next((w for w in app if w is not None and atspi.showing(w)
                                          and atspi.find_all(w, contains="Delete all 11 dictations?")),
                                         None), what="the dialog")
    check(dialog is not None, "the dialog asks: Delete all 11 dictations?")
    atspi.press(cancel)
    atspi.gone(app, role="push button", name="Cancel")
    check(open(HISTORY, "rb").read() == before, "a cancelled clear leaves history.json unchanged")
    atspi.press(page_button)
    dialog = atspi.wait_for(lambda: next((w for w in app if w is not None and atspi.showing(w)
                                          and atspi.find_all(w, role="push button", name="Cancel")),
                                         None), what="the dialog again")
    atspi.press(atspi.find(dialog, role="push button", name="Clear history"))
    atspi.wait_for(lambda: history() == [], what="an empty history")
    check(True, "a confirmed clear leaves an empty array")
    check(atspi.find(frame, role="label", name="No dictations yet") is not None,
          "the empty state shows")

    # The dictionary: a term typed and Return rewrites the setting in its normal form.
    choose_section(frame, "Dictionary")
    field = atspi.find(frame, role="text", name="Add a term")
    atspi.focus(field)
    xdotool("type", "--delay", "20", "Tarvelcast")
    xdotool("key", "Return")
    atspi.wait_for(lambda: setting("vocabulary") == "Alpha, Beta, Tarvelcast",
                   what="the vocabulary rewritten")
    check(True, "a term typed and Return rewrites vocabulary as Alpha, Beta, Tarvelcast")
    check(atspi.text_of(field) == "", "the field is emptied")

    desktops(xid)

    # Ctrl+Q in the dashboard ends the program.
    xdotool("windowfocus", "--sync", str(xid))
    xdotool("key", "ctrl+q")
    try:
        program.wait(10)
        check(program.returncode == 0, f"Ctrl+Q quits (status {program.returncode})")
    except subprocess.TimeoutExpired:
        check(False, "Ctrl+Q quits")


if __name__ == "__main__":
    try:
        sys.exit(main())
    except TimeoutError as timeout:
        print(f"   FAIL: {timeout}")
        sys.exit(1)
