"""The Insights and Labs pages end to end (run by dashboard-pages.e2e.sh inside the desktop it
makes): the real program under Xvfb over a seeded history.json, an https stand-in for the hosted
service with a certificate authority of its own (TARVEL_EXTRA_CA_FILE), read and driven over
AT-SPI."""
import datetime
import http.server
import json
import math
import os
import ssl
import subprocess
import sys
import threading
import uuid

import atspi

BINARY = os.environ["E2E_BINARY"]
SCRATCH = os.environ["E2E_SCRATCH"]
DATA = os.path.join(os.environ["XDG_DATA_HOME"], "Dovrane Tarvel")
HISTORY = os.path.join(DATA, "history.json")
CONFIG = os.path.join(os.environ["XDG_CONFIG_HOME"], "Dovrane Tarvel")
SETTINGS = os.path.join(CONFIG, "settings.ini")
TITLE = "Dovrane Tarvel"

TRANSCRIPT = "What is the capital of France"
DICTATION_ANSWER = "Paris is the capital of France."
PAGE_ANSWER = "Forty-two, the fake service says."
MODEL = "fake-model-1"
THUMBS = "\U0001F44D\U0001F3FD"  # one user-perceived character, two code points

failures = []


def check(ok, what):
    print(("   ok: " if ok else "   FAIL: ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs).stdout


# --- the hosted service ---------------------------------------------------------------------

class HostedService:
    """Answers the hosted service's routes the program uses and records every request."""

    def __init__(self):
        self.requests = []
        self.lock = threading.Lock()
        ca_key, self.ca_file = os.path.join(SCRATCH, "ca.key"), os.path.join(SCRATCH, "ca.pem")
        key, csr, cert = (os.path.join(SCRATCH, n) for n in ("server.key", "server.csr", "server.pem"))
        extensions = os.path.join(SCRATCH, "server.ext")
        with open(extensions, "w") as f:
            f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                    "extendedKeyUsage=serverAuth\n")
        run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
            "-subj", "/CN=Dovrane Tarvel e2e CA", "-keyout", ca_key, "-out", self.ca_file)
        run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
            "-keyout", key, "-out", csr)
        run("openssl", "x509", "-req", "-in", csr, "-CA", self.ca_file, "-CAkey", ca_key,
            "-CAcreateserial", "-days", "2", "-extfile", extensions, "-out", cert)

        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                self.answer()

            def do_POST(self):
                self.answer()

            def answer(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                path = self.path.split("?")[0]
                with service.lock:
                    service.requests.append({"method": self.command, "path": path,
                                             "auth": self.headers.get("Authorization"),
                                             "body": body})
                status, reply = service.route(self.command, path, body)
                data = json.dumps(reply).encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.base = f"https://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def route(self, method, path, body):
        if (method, path) == ("GET", "/v1/labs/providers"):
            return 200, {"claude": True, "chatgpt": True}
        if (method, path) == ("POST", "/v1/labs/answer"):
            asked = json.loads(body)
            text = DICTATION_ANSWER if asked.get("prompt") == TRANSCRIPT else PAGE_ANSWER
            return 200, {"text": text, "provider": asked.get("provider"), "model": MODEL}
        if (method, path) == ("POST", "/v1/transcribe"):
            return 200, {"text": TRANSCRIPT, "remainingSeconds": 3000}
        if (method, path) == ("GET", "/v1/me"):
            return 200, {"email": "e2e@example.com", "plan": "free", "status": "active",
                         "dailyMinutes": 60, "usedTodaySeconds": 0, "remainingSeconds": 3600}
        return 404, {"error": {"code": "not_found", "message": "no such route"}}

    def calls(self, method, path):
        with self.lock:
            return [r for r in self.requests if (r["method"], r["path"]) == (method, path)]


# --- the seeded history and what it implies -------------------------------------------------

NOW = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)


def seed_history():
    def record(age, words, seconds, transcribe_ms=None, cleanup_ms=None):
        r = {"id": str(uuid.uuid4()).upper(),
             "date": (NOW - age).strftime("%Y-%m-%dT%H:%M:%SZ"),
             "durationSeconds": seconds, "wordCount": words, "text": f"seeded {words} words",
             "providerRaw": "groq", "transcriptionModel": "whisper-large-v3-turbo"}
        if transcribe_ms is not None:
            r["transcribeMs"] = transcribe_ms
        if cleanup_ms is not None:
            r["cleanupMs"] = cleanup_ms
        return r

    minute, day = datetime.timedelta(minutes=1), datetime.timedelta(days=1)
    records = [record(minute, 1000, 60, 1000, 200), record(2 * minute, 234, 30, 1400),
               record(day, 5000, 120), record(3 * day, 10, 0), record(20 * day, 100, 600),
               record(40 * day, 7, 45)]
    os.makedirs(DATA, mode=0o700, exist_ok=True)
    with open(HISTORY, "w") as f:
        json.dump(records, f, indent=2)
    return records


def date_of(r):
    return datetime.datetime.strptime(r["date"], "%Y-%m-%dT%H:%M:%SZ").replace(
        tzinfo=datetime.timezone.utc)


def half_away(x):
    return int(math.floor(abs(x) + 0.5)) * (1 if x >= 0 else -1)


def minutes_text(seconds):
    m = seconds / 60
    return f"{m:.1f} min" if m < 10 else f"{half_away(m)} min"


def cost_text(usd):
    return "under $0.01" if 0 < usd < 0.005 else f"${usd:.2f}"


def expected_figures(records):
    today = NOW.date()
    days = {date_of(r).date() for r in records}
    streak, d = 0, today if today in days else today - datetime.timedelta(days=1)
    while d in days:
        streak, d = streak + 1, d - datetime.timedelta(days=1)
    timed = [r for r in records if r["durationSeconds"] > 0]
    wpm = sum(r["wordCount"] for r in timed) / (sum(r["durationSeconds"] for r in timed) / 60)
    pastes = [r["transcribeMs"] + r.get("cleanupMs", 0) for r in records if "transcribeMs" in r]
    todays = [r for r in records if date_of(r).date() == today]
    return {
        "Words today": f"{sum(r['wordCount'] for r in todays):,}",
        "Dictations today": str(len(todays)),
        "Total words": f"{sum(r['wordCount'] for r in records):,}",
        "Average wpm": str(half_away(wpm)),
        "Day streak": str(streak),
        "Average time to paste": f"{(sum(pastes) // len(pastes)) / 1000:.1f} s",
    }


def expected_column(title, records):
    seconds = sum(max(r["durationSeconds"], 0) for r in records)
    count = len(records)
    return [title, minutes_text(seconds), "of audio sent", f"{count:,}",
            "dictation" if count == 1 else "dictations", cost_text(seconds / 3600 * 0.04),
            "estimate"]


def expected_days(records):
    today = NOW.date()
    return [sum(r["wordCount"] for r in records if date_of(r).date() == today - datetime.timedelta(days=13 - i))
            for i in range(14)]


# --- settings, keyring, program -------------------------------------------------------------

def write_settings(values):
    os.makedirs(CONFIG, exist_ok=True)
    with open(SETTINGS, "w") as f:
        f.write("[General]\n")
        for key, value in values.items():
            f.write(f"{key}={value}\n")


def setting(key):
    with open(SETTINGS) as f:
        for line in f:
            if line.startswith(key + "="):
                value = line[len(key) + 1:].rstrip("\n")
                return value[1:-1] if value.startswith('"') and value.endswith('"') else value
    return None


def xdotool(*args):
    return subprocess.run(("xdotool",) + args, capture_output=True, text=True).stdout


def clipboard():
    return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                          text=True, timeout=5).stdout


class Program:
    def __init__(self, name, extra_env):
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", TMPDIR=os.environ["E2E_TMP"],
                   TZ="UTC", LC_ALL="en_US.UTF-8", LANG="en_US.UTF-8", **extra_env)
        self.log_path = os.path.join(SCRATCH, f"{name}.log")
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen([BINARY], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT)

    def output(self):
        return open(self.log_path).read()

    def quit(self):
        """SIGTERM, with the dashboard open: the program ends at once and cleanly."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
                check(self.process.returncode == 0,
                      f"SIGTERM ends it with the dashboard open ({self.process.returncode})")
            except subprocess.TimeoutExpired:
                check(False, "SIGTERM ends it with the dashboard open")
                self.process.kill()
                self.process.wait(10)
        # The next copy may start once this one's AT-SPI entry is gone.
        atspi.wait_for(lambda: not any(a is not None and a.name == TITLE
                                       for a in atspi.pyatspi.Registry.getDesktop(0)),
                       what="the program to leave the AT-SPI bus")


# --- AT-SPI: the pages ----------------------------------------------------------------------

def dashboard():
    return atspi.window(TITLE, timeout=20)


def extents(node):
    e = node.queryComponent().getExtents(atspi.pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def choose_section(frame, title):
    sidebar = atspi.find(frame, role="list", name="Sections")
    item = atspi.wait_for(lambda: next((c for c in (sidebar.getChildAtIndex(i)
                                                    for i in range(sidebar.childCount))
                                        if c is not None and c.name == title), None),
                          what=f"the sidebar row {title!r}")
    left, top, width, height = extents(item)
    xdotool("mousemove", str(left + width // 2 - 3), str(top + height // 2))
    xdotool("mousemove", str(left + width // 2), str(top + height // 2))
    xdotool("click", "1")
    atspi.wait_for(lambda: item.getState().contains(atspi.pyatspi.STATE_SELECTED),
                   what=f"{title} chosen")


def labels_below(node):
    return [atspi.text_of(n) or n.name for n in atspi.walk(node)
            if n is not node and n.getRoleName() == "label"]


def tile_value(frame, label):
    """A figure's value: the first label of the card that holds its label."""
    caption = atspi.find(frame, role="label", name=label)
    return labels_below(caption.parent)[0]


def usage_column(frame, title):
    return labels_below(atspi.find(frame, role="label", name=title).parent)


def chart(frame):
    def described():
        return next((n for n in atspi.find_all(frame, name="Words per day, last 14 days")
                     if n.description), None)
    return atspi.wait_for(described, what="the chart")


def editor(frame, name):
    return atspi.find(frame, role="text", name=name)


# --- the scenario ---------------------------------------------------------------------------

def insights_and_banner(service, records):
    write_settings({"provider": "groq", "cleanupEnabled": "false", "soundsEnabled": "false",
                    "showDashboardOnLaunch": "true", "accountBaseURL": service.base})
    subprocess.run(["secret-tool", "store", "--label=Dovrane Tarvel groq_api_key", "service",
                    "com.dovrane.tarvel", "account", "groq_api_key"], input="gsk_e2e", text=True,
                   check=True)
    program = Program("groq", {"TARVEL_EXTRA_CA_FILE": service.ca_file})
    try:
        frame = dashboard()
        choose_section(frame, "Insights")
        figures = expected_figures(records)
        for label, value in figures.items():
            shown = atspi.wait_for(lambda: tile_value(frame, label), what=label)
            check(shown == value, f"{label} reads {value} ({shown})")

        month_start = NOW.replace(day=1, hour=0, minute=0, second=0)
        this_month = [r for r in records if date_of(r) >= month_start]
        for title, chosen in (("This month", this_month), ("All time", records)):
            want = expected_column(title, chosen)
            shown = usage_column(frame, title)
            check(shown == want, f"{title}: {want} ({shown})")
        groq_note = ("Estimated from published Groq rates and the audio and word counts held "
                     "locally. Not a bill.")
        check(atspi.find_all(frame, role="label", name=groq_note) != [], "the Groq footnote")

        bars = chart(frame).description.split("; ")
        check(len(bars) == 14, f"the chart has 14 bars ({len(bars)})")
        words = [int(b.rsplit(": ", 1)[1]) for b in bars]
        check(words == expected_days(records), f"the bars are the words per day ({words})")

        choose_section(frame, "Labs")
        banner = "Labs needs a Dovrane Tarvel account. Sign in under Settings."
        check(atspi.find(frame, role="label", name=banner) is not None, "Groq: the banner")
        check(atspi.find_all(frame, role="label", name="Provider") == []
              and atspi.find_all(frame, contains="Ask Claude or ChatGPT") == [],
              "Groq: nothing but the header and the banner")
        check(service.calls("GET", "/v1/labs/providers") == [], "Groq: no provider query")
    finally:
        program.quit()
        if failures:
            print(program.output())


def labs_on_the_hosted_service(service):
    write_settings({"provider": "dovraneTarvel", "cleanupEnabled": "false",
                    "soundsEnabled": "false", "restoreClipboard": "false",
                    "showDashboardOnLaunch": "true", "accountBaseURL": service.base})
    subprocess.run(["secret-tool", "store", "--label=Dovrane Tarvel dovranetarvel_session",
                    "service", "com.dovrane.tarvel", "account", "dovranetarvel_session"],
                   input="session-token-e2e", text=True, check=True)
    program = Program("hosted", {"TARVEL_EXTRA_CA_FILE": service.ca_file})
    try:
        frame = dashboard()
        choose_section(frame, "Labs")
        chatgpt = atspi.find(frame, name="ChatGPT", role="check box", timeout=15)
        queries = service.calls("GET", "/v1/labs/providers")
        check(len(queries) == 1 and queries[0]["auth"] == "Bearer session-token-e2e",
              "the page asks for the providers once, with the session")
        check(atspi.find(frame, role="check box", name="Claude").getState().contains(
            atspi.pyatspi.STATE_CHECKED), "nothing stored: Claude is chosen")
        atspi.press(chatgpt)
        atspi.wait_for(lambda: setting("labsProvider") == "chatgpt", what="labsProvider")
        check(True, "the picker writes labsProvider=chatgpt")

        # A prompt longer than the service takes: the counter goes past 8000, the request
        # carries the first 8000 user-perceived characters and no blank context.
        question = editor(frame, "Your question")
        atspi.set_text(question, THUMBS * 8001)
        atspi.find(frame, role="label", name="8001/8000")
        check(True, "the counter reads 8001/8000")
        ask = atspi.find(frame, role="push button", name="Get answer")
        atspi.wait_for(lambda: atspi.enabled(ask), what="Get answer enabled")
        atspi.press(ask)
        atspi.wait_for(lambda: service.calls("POST", "/v1/labs/answer"), what="the answer request")
        body = json.loads(service.calls("POST", "/v1/labs/answer")[0]["body"])
        check(body.get("prompt") == THUMBS * 8000, "the prompt is cut to 8000 characters")
        check(body.get("provider") == "chatgpt" and body.get("mode") == "answer",
              f"it asks ChatGPT in answer mode ({body.get('provider')}, {body.get('mode')})")
        check("context" not in body, "no context when it is blank")
        atspi.find(frame, role="label", name=f"ChatGPT \u00b7 {MODEL}")
        answer = editor(frame, "Answer")
        atspi.wait_for(lambda: atspi.text_of(answer) == PAGE_ANSWER, what="the answer shown")
        check(True, "the answer and its line show")

        atspi.press(atspi.find(frame, role="push button", name="Copy"))
        atspi.wait_for(lambda: clipboard() == PAGE_ANSWER, what="the copied answer")
        check(True, "Copy puts the answer on the clipboard")

        toggle = atspi.find(frame, role="check box", name="Answer mode")
        atspi.press(toggle)
        atspi.wait_for(lambda: setting("labsAnswerModeExpiresAt") is not None,
                       what="labsAnswerModeExpiresAt")
        check(atspi.checked(toggle), "the toggle writes labsAnswerModeExpiresAt")

        # A dictation into the prompt editor: the fake's answer is pasted, not the transcript.
        atspi.set_text(question, "")
        atspi.focus(question)
        atspi.wait_for(lambda: question.getState().contains(atspi.pyatspi.STATE_FOCUSED),
                       what="the prompt editor focused")
        xdotool("key", "super+space")
        # The page's dictate button follows the controller: a recording is under way.
        atspi.find(frame, role="push button", name="Stop dictating")
        subprocess.run(["paplay", f"--device={os.environ['E2E_SINK']}",
                        os.environ["E2E_SPEECH_WAV"]], check=True)
        xdotool("key", "super+space")
        atspi.wait_for(lambda: service.calls("POST", "/v1/transcribe"), what="the transcription")
        atspi.wait_for(lambda: len(service.calls("POST", "/v1/labs/answer")) == 2,
                       what="the answer-mode request", timeout=20)
        asked = json.loads(service.calls("POST", "/v1/labs/answer")[1]["body"])
        check(asked.get("prompt") == TRANSCRIPT and asked.get("provider") == "chatgpt",
              f"answer mode asks the page's provider with the transcript ({asked})")
        atspi.wait_for(lambda: atspi.text_of(question) == DICTATION_ANSWER,
                       what="the answer pasted", timeout=20)
        check(True, "the dictation pastes the fake's answer instead of the transcript")
        # The history is written in the background: wait for the new record to reach the file.
        def newest_record():
            with open(HISTORY) as f:
                records = json.load(f)
            return records[0] if records and records[0]["text"] == DICTATION_ANSWER else None
        try:
            newest = atspi.wait_for(newest_record, what="the new record on disk", timeout=10)
        except TimeoutError:
            newest = {}
        check(newest.get("text") == DICTATION_ANSWER and newest.get("rawText") == TRANSCRIPT,
              "the history keeps the answer, with the transcript as its raw text")
    finally:
        program.quit()
        if failures:
            print(program.output())


def main():
    records = seed_history()
    service = HostedService()
    insights_and_banner(service, records)
    labs_on_the_hosted_service(service)
    return 1 if failures else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except TimeoutError as error:
        print(f"   FAIL: {error}")
        sys.exit(1)
