"""The dashboard's memory cost in the real program (run by bench/dashboard-memory.sh)."""
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import dashboard_e2e as e2e  # noqa: E402


def rss_anon_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("RssAnon:"):
                return int(line.split()[1])
    raise RuntimeError("no RssAnon")


def settled(pid, what):
    """RssAnon once it has stopped changing for two seconds (at most 30 s)."""
    last, steady, deadline = None, 0, time.monotonic() + 30
    while time.monotonic() < deadline:
        now = rss_anon_kib(pid)
        steady = steady + 1 if now == last else 0
        if steady >= 4:
            break
        last = now
        time.sleep(0.5)
    print(f"{what}: {last / 1024:.1f} MiB RssAnon", flush=True)
    return last


def type_text(text):
    e2e.xdotool("type", "--delay", "40", text)


def main():
    e2e.seed_history(2000)
    env = dict(os.environ, TMPDIR=os.environ["E2E_TMP"])
    program = subprocess.Popen([e2e.BINARY], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        e2e.atspi.wait_for(e2e.tray_icon, 20, what="the tray icon")
        before = settled(program.pid, "idle, before the dashboard")
        xid = e2e.open_from_tray()
        e2e.atspi.wait_for(lambda: e2e.painted(xid), what="the dashboard drawn")
        # The sidebar has the keyboard first; two tabs on ("Clear history"), the search field.
        e2e.xdotool("key", "Tab", "Tab")
        for term in ("quarterly", "number 12", "figures"):
            type_text(term)
            e2e.xdotool("key", "ctrl+a", "BackSpace")
        e2e.close_window(xid)
        after = settled(program.pid, "after opening, searching and closing it")
        print(f"difference: {(after - before) / 1024:.1f} MiB (limit 8)")
    finally:
        program.terminate()
        program.wait(10)


if __name__ == "__main__":
    main()
