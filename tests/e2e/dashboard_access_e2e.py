"""The dashboard by keyboard and over AT-SPI (run by dashboard-access.e2e.sh inside the desktop
it makes): the real program under Xvfb over a seeded history of 2,000 records."""
import os
import subprocess
import sys

import atspi
import dashboard_e2e as dash
from dashboard_e2e import check, choose_section, history, open_from_tray, setting, xdotool

TAG_LIKE = "<b>Bold</b> term"
RECORDS = 2000
# Walking the whole tree twice may cost at most this much more memory.
MEMORY_LIMIT_KIB = 30 * 1024


def rss_anon_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("RssAnon:"):
                return int(line.split()[1])
    raise RuntimeError("no RssAnon")


def walk_everything(app):
    """Every node of the program's tree, shown or not, read as a screen reader reads it (name,
    role, description, states, text, actions); returns how many were reached."""
    count = 0
    for node in atspi.walk(app, only_showing=False):
        count += 1
        try:
            node.name, node.getRoleName(), node.description, node.getState(), atspi.text_of(node)
            action = node.queryAction()
            [action.getName(i) for i in range(action.nActions)]
        except Exception:  # no action interface, or a row that went while the walk ran
            pass
    return count


def focused(root):
    return atspi.wait_for(
        lambda: next((n for n in atspi.walk(root) if n.getState().contains(
            atspi.pyatspi.STATE_FOCUSED)), None), what="the focused object")


def focused_row(listing):
    """The list's child with the keyboard focus (the current row), found among the rows on
    screen."""
    def lookup():
        for i in range(listing.childCount):
            child = listing.getChildAtIndex(i)
            if child is not None and atspi.showing(child) and \
                    child.getState().contains(atspi.pyatspi.STATE_FOCUSED):
                return child
        return None
    return atspi.wait_for(lookup, what="the current row")


def memory(app, program, frame):
    # The history page on screen, its list laid out: the state a screen reader meets.
    atspi.find(frame, role="list", name="Dictations")
    before = rss_anon_kib(program.pid)
    nodes = [walk_everything(app) for _ in range(2)]
    after = rss_anon_kib(program.pid)
    print(f"   RssAnon before the walks {before} KiB, after two whole walks {after} KiB "
          f"(+{after - before} KiB; {nodes[0]} and {nodes[1]} nodes)", flush=True)
    check(nodes[0] > RECORDS, f"the walk reaches every row ({nodes[0]} nodes)")
    check(after - before <= MEMORY_LIMIT_KIB,
          f"two whole walks cost at most 30 MB (+{(after - before) / 1024:.1f} MB)")


def dictionary(frame):
    choose_section(frame, "Dictionary")
    term = atspi.find(frame, role="label", contains="Bold")
    check(term.name == TAG_LIKE, f"the term {TAG_LIKE} reads literally ({term.name!r})")

    field = atspi.find(frame, role="text", name="Add a term")
    atspi.focus(field)
    atspi.wait_for(lambda: field.getState().contains(atspi.pyatspi.STATE_FOCUSED),
                   what="the add field focused")
    target = "Remove " + TAG_LIKE
    reached = []
    for _ in range(6):
        xdotool("key", "Tab")
        node = focused(frame)
        reached.append(node.name)
        if node.name == target:
            break
    check(reached[-1] == target and focused(frame).getRoleName() == "push button",
          f"Tab reaches the push button {target!r} ({reached})")
    xdotool("key", "space")
    atspi.wait_for(lambda: setting("vocabulary") == "Alpha, Gamma", what="the term removed")
    check(True, "pressing it removes exactly that term from vocabulary")


def history_keys(frame):
    choose_section(frame, "Dictation")
    search = atspi.find(frame, role="text", name="Search transcripts")
    atspi.focus(search)
    atspi.wait_for(lambda: search.getState().contains(atspi.pyatspi.STATE_FOCUSED),
                   what="the search field focused")
    listing = atspi.find(frame, role="list", name="Dictations")
    xdotool("key", "Tab")
    atspi.wait_for(lambda: listing.getState().contains(atspi.pyatspi.STATE_FOCUSED),
                   what="the list focused")
    records = history()
    first = focused_row(listing)
    check(first.name == records[0]["text"], f"Tab makes the newest record current ({first.name!r})")
    xdotool("key", "Down", "Down", "Down")
    current = atspi.wait_for(lambda: (lambda row: row if row.name == records[3]["text"] else None)(
        focused_row(listing)), what="the fourth record current")
    actions = current.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    check(names == ["Copy transcript", "Delete"], f"the row offers its actions ({names})")
    xdotool("key", "Delete")
    atspi.wait_for(lambda: len(history()) == RECORDS - 1, what="the record deleted")
    check([r["id"] for r in history()] == [r["id"] for r in records if r is not records[3]],
          "Delete on the current row removes exactly that record from history.json")
    check(focused_row(listing).name == records[4]["text"],
          "the next record is current after the delete")


def main():
    dash.seed_history(RECORDS)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", TMPDIR=os.environ["E2E_TMP"])
    log_path = os.path.join(os.environ["E2E_SCRATCH"], "dashboard-access-program.log")
    log = open(log_path, "w")
    program = subprocess.Popen([dash.BINARY], env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        app = atspi.application()
        open_from_tray()
        frame = atspi.window(dash.TITLE)
        memory(app, program, frame)
        dictionary(frame)
        history_keys(frame)
    finally:
        if program.poll() is None:
            program.terminate()
            program.wait(10)
    if dash.failures:
        print(open(log_path).read())
    return 1 if dash.failures else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except TimeoutError as timeout:
        print(f"   FAIL: {timeout}")
        sys.exit(1)
