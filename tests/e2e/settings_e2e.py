"""The settings window as a user meets it: opened from the tray menu, driven over AT-SPI and by
keys, against a fake Groq server, the session's real keyring and settings file, and ending with a
dictation that uses the key saved through the window.

Run by settings.e2e.sh inside the desktop that desktop-env.sh makes (with atspi_start), as
/usr/bin/python3 settings_e2e.py <program>. Every wait has a deadline; nothing sleeps for timing.
"""
import configparser
import ctypes
import glob
import http.server
import json
import os
import re
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi  # noqa: E402

TITLE = "Dovrane Tarvel Settings"
TRANSCRIPT = "Hello from the settings window test."
MODELS = ["whisper-large-v3-turbo", "openai/gpt-oss-120b", "whisper-large-v3"]
failures = []


def check(ok, what):
    print(("   ok: " if ok else "   FAIL: ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def waits(condition, what, timeout=10.0):
    """check() of a condition that must come true within the timeout."""
    try:
        atspi.wait_for(condition, timeout, what=what)
        return check(True, what)
    except TimeoutError:
        return check(False, what)


# --- A fake Groq ---------------------------------------------------------------------------


class FakeGroq:
    """The Groq API on 127.0.0.1: the model list (which a test can hold), transcriptions and
    chat completions. Remembers the method, path and bearer of every request."""

    def __init__(self):
        self.lock = threading.Lock()
        self.requests = []
        self.hold_models = False
        self.held = threading.Event()
        self.release = threading.Event()
        fake = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def reply(self, body):
                data = json.dumps(body).encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def record(self):
                with fake.lock:
                    fake.requests.append((self.command, self.path,
                                          self.headers.get("Authorization", "")))

            def do_GET(self):
                self.record()
                if self.path.endswith("/models"):
                    if fake.hold_models:
                        fake.held.set()
                        fake.release.wait(30)
                    self.reply({"data": [{"id": m, "object": "model"} for m in MODELS]})
                else:
                    self.send_error(404)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                self.rfile.read(length)
                self.record()
                if self.path.endswith("/audio/transcriptions"):
                    self.reply({"text": TRANSCRIPT})
                elif self.path.endswith("/chat/completions"):
                    self.reply({"choices": [{"message": {"content": TRANSCRIPT}}]})
                else:
                    self.send_error(404)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.base = f"http://127.0.0.1:{self.server.server_address[1]}/openai/v1"

    def seen(self, method, suffix):
        with self.lock:
            return [r for r in self.requests if r[0] == method and r[1].endswith(suffix)]


# --- The program ----------------------------------------------------------------------------


class Program:
    def __init__(self, binary, env):
        self.lines = []
        self.process = subprocess.Popen([binary], env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True)
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\n"))

    def count(self, pattern):
        return sum(1 for line in list(self.lines) if re.search(pattern, line))

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.split()


def tray_icon():
    """The centre of the program's icon once the tray host at the top edge has embedded it."""
    for w in xdotool("search", "--classname", "dovrane-tarvel"):
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", w],
                             capture_output=True, text=True).stdout
        g = dict(line.split("=", 1) for line in out.split())
        if int(g["WIDTH"]) <= 32 and int(g["HEIGHT"]) <= 32 and int(g["Y"]) < 24 and int(g["X"]) > 0:
            return int(g["X"]) + int(g["WIDTH"]) // 2, int(g["Y"]) + int(g["HEIGHT"]) // 2
    return None


def tray_menu(*keys):
    """Opens the tray menu and presses keys in it, once it is on screen."""
    x, y = atspi.wait_for(tray_icon, 15, what="the tray icon")
    before = set(xdotool("search", "--onlyvisible", "--classname", "dovrane-tarvel"))
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "3"])
    atspi.wait_for(lambda: set(xdotool("search", "--onlyvisible", "--classname",
                                       "dovrane-tarvel")) - before, 5, what="the tray menu")
    subprocess.run(["xdotool", "key", *keys])


def settings_xids():
    return xdotool("search", "--name", f"^{TITLE}$")


def open_settings():
    tray_menu("Up", "Up", "Return")  # "Settings…" is the one above "Quit"
    return atspi.window(TITLE)


def focus_window():
    ids = xdotool("search", "--onlyvisible", "--name", f"^{TITLE}$")
    if ids:
        subprocess.run(["xdotool", "windowfocus", "--sync", ids[0]])


def close_window(xid):
    """Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW)."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x11.XOpenDisplay(None)
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = int(xid)
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(display, int(xid), 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def ini():
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(os.path.join(os.environ["XDG_CONFIG_HOME"], "Dovrane Tarvel", "settings.ini"))
    if not parser.has_section("General"):
        return {}
    return {k: v.strip('"') for k, v in parser.items("General")}


def keyring(account):
    out = subprocess.run(["secret-tool", "lookup", "service", "com.dovrane.tarvel",
                          "account", account], capture_output=True, text=True)
    return out.stdout if out.returncode == 0 else None


def label(win, contains):
    return atspi.find_all(win, role="label", contains=contains)


def button(win, name):
    return atspi.find(win, role="push button", name=name)


def checkbox(win, name):
    return atspi.find(win, role="check box", name=name)


def extents(node):
    e = node.queryComponent().getExtents(atspi.pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return ox <= x and oy <= y and x + w <= ox + ow and y + h <= oy + oh


def dashboard_xids():
    return xdotool("search", "--onlyvisible", "--name", "^Dovrane Tarvel$")


def open_dashboard():
    """"Open Dovrane Tarvel", the tray menu's first item; the menu of an application that has
    just closed its active window can vanish at once, so a user may have to ask again."""
    for attempt in range(3):
        tray_menu("Down", "Return")
        try:
            atspi.wait_for(dashboard_xids, 3, what="the dashboard window")
            break
        except TimeoutError:
            if attempt == 2:
                raise
    return atspi.window("Dovrane Tarvel")


def choose_language(win, key):
    """Tabs to the picker from the toggle above it, as a user might, and presses a key there."""
    atspi.focus(checkbox(win, "Play sounds"))
    subprocess.run(["xdotool", "key", "Tab"])
    combo = atspi.find(win, role="combo box")
    atspi.wait_for(lambda: combo.getState().contains(atspi.pyatspi.STATE_FOCUSED), 5,
                   what="the language picker to take the focus")
    subprocess.run(["xdotool", "key", key])
    return combo


def dashboard_page_starts_afresh():
    # A choice made on the dashboard's settings page belongs to that opening of the dashboard.
    dash = atspi.window("Dovrane Tarvel")
    atspi.press(atspi.find(dash, role="push button", name="Open Settings"))
    subprocess.run(["xdotool", "windowfocus", "--sync", dashboard_xids()[0]])
    choose_language(dash, "f")
    waits(lambda: ini().get("language") == "fr", "French chosen on the dashboard's page")
    subprocess.run(["xdotool", "key", "End"])  # "Other (code)"
    waits(lambda: atspi.find_all(dash, role="text", name="Language code"),
          "“Other (code)” shows the code field on the dashboard's page")
    close_window(dashboard_xids()[0])
    waits(lambda: not dashboard_xids(), "the dashboard closes")
    dash = open_dashboard()
    picker = atspi.find(dash, role="combo box")
    waits(lambda: picker.name == "French",
          "reopened, the dashboard's settings page shows the stored language")
    check(not atspi.find_all(dash, role="text", name="Language code"),
          "…without the code field of the last opening")
    subprocess.run(["xdotool", "windowfocus", "--sync", dashboard_xids()[0]])
    choose_language(dash, "Home")
    waits(lambda: ini().get("language") == "", "back to Auto-detect")


def wheel_scrolls_the_page(win):
    # The wheel over the picker, without the keyboard focus, scrolls the page.
    focus_window()
    atspi.focus(checkbox(win, "Play sounds"))
    combo = atspi.find(win, role="combo box")
    before = extents(combo)
    check(inside(before, extents(win)), "the language picker is in view")
    subprocess.run(["xdotool", "mousemove", str(before[0] + before[2] // 2),
                    str(before[1] + before[3] // 2)])
    for _ in range(3):
        subprocess.run(["xdotool", "click", "5"])
    waits(lambda: extents(combo)[1] < before[1], "the wheel over the picker scrolls the page")
    check(ini().get("language", "") == "", "…and the language is left as it was")
    check(not combo.getState().contains(atspi.pyatspi.STATE_FOCUSED), "…nor focused")


def capture_row_in_view(win):
    # "Change" far down the page: the capture row it opens is scrolled into the window.
    atspi.press(button(win, "Change"))
    row = atspi.find(win, role="label", name="Press your shortcut")
    waits(lambda: inside(extents(row), extents(win)),
          "after “Change” the capture row lies inside the window")
    atspi.press(button(win, "Cancel"))
    atspi.gone(win, role="label", name="Press your shortcut")


# --- The checks -----------------------------------------------------------------------------


def run(binary):
    groq = FakeGroq()
    env = dict(os.environ)
    env.update({"TARVEL_GROQ_API_BASE": groq.base, "TMPDIR": os.environ["E2E_TMP"],
                "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                "QT_LOGGING_RULES": "tarvel.http.debug=true"})
    program = Program(binary, env)
    try:
        steps(program, groq)
    except Exception as error:  # a step the rest depends on failed
        check(False, f"{type(error).__name__}: {error}")
    finally:
        program.stop()
        if failures:
            print("--- program output ---\n" + "\n".join(program.lines[-80:]))
    return 0 if not failures else 1


def steps(program, groq):
    # Without a credential the dashboard opens 2 s after launch and takes the focus: let it come
    # first, so it does not take the keys typed into the settings window later.
    atspi.wait_for(lambda: xdotool("search", "--onlyvisible", "--name", "^Dovrane Tarvel$"), 15,
                   what="the dashboard opened at launch")
    dashboard_page_starts_afresh()

    # The window, opened from the tray menu.
    win = open_settings()
    ids = settings_xids()
    check(len(ids) == 1, "one window titled exactly “Dovrane Tarvel Settings”")
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", ids[0]],
                         capture_output=True, text=True).stdout
    geometry = dict(line.split("=", 1) for line in out.split())
    check(int(geometry["WIDTH"]) >= 520, f"at least 520 wide ({geometry['WIDTH']})")
    check(int(geometry["HEIGHT"]) <= 800, f"no taller than the screen ({geometry['HEIGHT']})")
    check(any(atspi.showing(n) for n in atspi.find_all(win, role="scroll bar")),
          "the taller form scrolls")
    kind = subprocess.run(["xprop", "-id", ids[0], "_NET_WM_WINDOW_TYPE"], capture_output=True,
                          text=True).stdout
    check("_NET_WM_WINDOW_TYPE_DIALOG" not in kind, "a plain window, not a dialog")
    wheel_scrolls_the_page(win)
    capture_row_in_view(win)

    # Toggles and the language are written at once.
    for name, key, value in [
            ("Clean up transcript (remove filler, fix punctuation)", "cleanupEnabled", "false"),
            ("Restore clipboard after pasting", "restoreClipboard", "false"),
            ("Restore clipboard after pasting", "restoreClipboard", "true"),
            ("Show dashboard on launch", "showDashboardOnLaunch", "true")]:
        atspi.press(checkbox(win, name), "Toggle")
        waits(lambda: ini().get(key) == value, f"“{name}” writes {key}={value}")
    # The picker takes no focus over AT-SPI: Tab to it, as a user might.
    focus_window()
    choose_language(win, "f")
    waits(lambda: ini().get("language") == "fr", "choosing French stores fr")
    subprocess.run(["xdotool", "key", "End"])  # "Other (code)"
    code = atspi.find(win, role="text", name="Language code")
    check(ini().get("language") == "fr", "choosing “Other (code)” keeps the stored code")
    atspi.set_text(code, "Ne ")
    waits(lambda: ini().get("language") == "ne", "a typed code is stored cleaned")
    check(atspi.text_of(code) == "Ne ", "the code field shows what was typed")
    focus_window()
    choose_language(win, "Home")
    waits(lambda: ini().get("language") == "", "Auto-detect stores the empty code")
    atspi.gone(win, role="text", name="Language code")

    # Groq: its default models are stored.
    atspi.press(checkbox(win, "Advanced: use your own API key instead"), "Toggle")
    atspi.press(checkbox(win, "Groq"), "Toggle")
    waits(lambda: ini().get("provider") == "groq", "the Groq segment stores the back end")
    check(ini().get("transcriptionModel") == "whisper-large-v3-turbo"
          and ini().get("chatModel") == "openai/gpt-oss-120b", "Groq's default models stored")
    key_field = atspi.find(win, role="password text")
    check(atspi.find_all(win, role="label", name="No Groq key saved yet") != [],
          "“No Groq key saved yet”")

    # An OpenAI key while Groq is chosen is refused and nothing is stored.
    atspi.set_text(key_field, "sk-proj-e2e-wrong-back-end")
    atspi.press(button(win, "Save key"))
    waits(lambda: label(win, "This looks like a OpenAI key. Switch Provider to OpenAI or paste "
                             "a Groq key."), "the wrong-key message")
    check(keyring("groq_api_key") is None, "the wrong key is not stored")

    # A Groq key and Return: stored, shown as saved, tested with that bearer.
    atspi.set_text(key_field, "gsk_e2e_window_key_1234")
    focus_window()
    atspi.focus(key_field)
    subprocess.run(["xdotool", "key", "Return"])
    waits(lambda: keyring("groq_api_key") == "gsk_e2e_window_key_1234",
          "Return saves the key in the keyring")
    waits(lambda: key_field.description ==
          "Key saved (gsk_…1234). Enter a new key to replace it", "the saved-key placeholder")
    waits(lambda: groq.seen("GET", "/models"), "the save tests the connection")
    check(groq.seen("GET", "/models")[-1][2] == "Bearer gsk_e2e_window_key_1234",
          "the model list is asked for with the saved key")
    waits(lambda: label(win, f"Connected to Groq: {len(MODELS)} models available"),
          "“Connected to Groq: 3 models available”")
    waits(lambda: label(win, "In use: whisper-large-v3-turbo for transcription"),
          "the models in use")

    # Remove key deletes the item.
    atspi.press(button(win, "Remove key"))
    waits(lambda: keyring("groq_api_key") is None, "“Remove key” deletes the keyring item")
    waits(lambda: label(win, "Key removed."), "“Key removed.”")
    waits(lambda: label(win, "No Groq key saved yet"), "the status says no key")

    # A key stored outside the program shows within the ticker's 2 s.
    subprocess.run(["secret-tool", "store", "--label=seeded", "service", "com.dovrane.tarvel",
                    "account", "groq_api_key"], input="gsk_seeded_by_secret_tool_wxyz",
                   text=True, check=True)
    started = time.monotonic()
    shown = waits(lambda: label(win, "Key saved (gsk_…wxyz)"), "a key from secret-tool shows",
                  timeout=6)
    if shown:
        print(f"      shown after {time.monotonic() - started:.2f} s")
        check(time.monotonic() - started < 4.0, "…within the ticker's period")

    # A delayed model list that arrives after the key was removed changes nothing.
    groq.hold_models = True
    replies = program.count(r"GET \S+/openai/v1/models 200")
    test = button(win, "Test connection")
    waits(lambda: atspi.enabled(test), "“Test connection” is enabled with a stored key")
    atspi.press(test)
    waits(groq.held.is_set, "the test's request is held by the server")
    atspi.find(win, role="progress bar")
    atspi.press(button(win, "Remove key"))
    waits(lambda: label(win, "Key removed."), "the key is removed during the test")
    groq.release.set()
    waits(lambda: program.count(r"GET \S+/openai/v1/models 200") > replies,
          "the held reply reaches the program")
    # The program handles the reply in the turn that logged it; an edit made after that and seen
    # here shows that everything before it is seen too.
    address = atspi.find(win, role="text", name="Service URL")
    apply = button(win, "Apply")
    atspi.set_text(address, "https://probe.example.com")
    atspi.wait_for(lambda: atspi.enabled(apply), 5, what="the probe edit")
    check(not label(win, "Connected to Groq"), "no “Connected” after the key was removed")
    check(label(win, "Key removed."), "“Key removed.” stays")
    check(not atspi.find_all(win, role="progress bar"), "no spinner left running")
    atspi.set_text(address, "https://api.dovrane-tarvel.com")
    atspi.wait_for(lambda: not atspi.enabled(apply), 5, what="the address back as it was")
    groq.hold_models = False

    # Closing the window deletes the form; the next opening starts afresh.
    atspi.press(checkbox(win, "Advanced: bring your own API key"), "Toggle")
    waits(lambda: ini().get("advancedExpanded") == "false", "the Advanced group closed")
    close_window(settings_xids()[0])
    waits(lambda: not settings_xids(), "closing the window destroys it")
    win = open_settings()
    waits(lambda: ini().get("advancedExpanded") == "true",
          "reopened without a Groq key, the Advanced group opens")
    atspi.find(win, role="password text")

    # Paste from the clipboard, save, and dictate with that key.
    clip = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"], stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
    clip.stdin.write("  gsk_dictation_key_from_clipboard\n")
    clip.stdin.close()
    try:
        key_field = atspi.find(win, role="password text")
        atspi.wait_for(lambda: subprocess.run(["xclip", "-o", "-selection", "clipboard"],
                                              capture_output=True).returncode == 0, 5,
                       what="xclip owns the clipboard")
        atspi.press(button(win, "Paste"))
        atspi.wait_for(lambda: atspi.enabled(button(win, "Show")), 5, what="a pasted key")
        check(keyring("groq_api_key") is None, "Paste alone stores nothing")
        atspi.press(button(win, "Show"))
        waits(lambda: atspi.text_of(atspi.find(win, role="text", name="Groq API key")) ==
              "gsk_dictation_key_from_clipboard", "Paste puts the trimmed clipboard text in")
        atspi.press(button(win, "Save key"))
        waits(lambda: keyring("groq_api_key") == "gsk_dictation_key_from_clipboard",
              "the pasted key is saved")
    finally:
        clip.terminate()
    close_window(settings_xids()[0])
    atspi.wait_for(lambda: not settings_xids(), 10, what="the window to close")

    dictate(groq)


def dictate(groq):
    tmp = os.environ["E2E_TMP"]

    def recordings():
        return glob.glob(os.path.join(tmp, "dovranetarvel-*.wav"))

    def shortcut():
        subprocess.run(["xdotool", "keydown", "Super_L", "keydown", "space", "keyup", "space",
                        "keyup", "Super_L"])

    shortcut()
    atspi.wait_for(lambda: len(recordings()) == 1, 5, what="a recording to start")
    subprocess.run(["paplay", f"--device={os.environ['E2E_SINK']}",
                    os.environ["E2E_SPEECH_WAV"]], check=True)
    shortcut()
    waits(lambda: groq.seen("POST", "/audio/transcriptions"), "the dictation is transcribed",
          timeout=20)
    sent = groq.seen("POST", "/audio/transcriptions")
    check(bool(sent) and sent[-1][2] == "Bearer gsk_dictation_key_from_clipboard",
          "with the key saved through the window")
    history = os.path.join(os.environ["XDG_DATA_HOME"], "Dovrane Tarvel", "history.json")

    def recorded():
        try:
            with open(history) as f:
                return json.load(f)[0]["text"] == TRANSCRIPT
        except (OSError, ValueError, LookupError):
            return False
    waits(recorded, "the dictation is in the history", timeout=10)


if __name__ == "__main__":
    sys.exit(run(sys.argv[1]))
