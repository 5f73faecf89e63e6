"""Serves tests/e2e/atspi.py to an end-to-end check written in another language.

Reads one JSON request per line from standard input and answers each with one JSON line:
    {"op": "press", "window": "Dovrane Tarvel Settings", "role": "push button", "name": "Change"}
    -> {"ok": true}
Requests name the node as atspi.find does (role, name, contains, and "description" to tell
nodes of one name apart), below the window with the title "window" or, without one, anywhere in
the program. Ops:
    press      runs the node's action ("action": its name, else the first)
    text       {"text": the node's text, else its name}
    wait_text  waits until the node's text (or name) equals "equals" or holds "holds"
    set_text   replaces a field's text with "text"
    focus      gives the node the keyboard focus
    find       waits until the node shows
    gone       waits until no such node shows
    state      {"enabled": ..., "showing": ..., "checked": ...}
Every wait has a deadline ("timeout", seconds, default 10); a miss answers {"ok": false, ...}.
"""
import json
import sys

import atspi


def root_of(request, timeout):
    if request.get("window"):
        return atspi.window(request["window"], timeout)
    return atspi.application(timeout=timeout)


def node_of(request, timeout):
    root = root_of(request, timeout)
    if "description" not in request:
        return atspi.find(root, request.get("role"), request.get("name"), request.get("contains"),
                          timeout)
    # Buttons of one name told apart by their descriptions (the device rows' "Sign out").
    return atspi.wait_for(
        lambda: next((n for n in atspi.find_all(root, request.get("role"), request.get("name"),
                                                request.get("contains"))
                      if n.description == request["description"]), None),
        timeout, what=f"node described {request['description']!r}")


def content(node):
    return atspi.text_of(node) or node.name or ""


def handle(request):
    op = request["op"]
    timeout = float(request.get("timeout", 10))
    if op == "gone":
        atspi.gone(root_of(request, timeout), request.get("role"), request.get("name"),
                   request.get("contains"), timeout)
        return {}
    node = node_of(request, timeout)
    if op == "find":
        return {}
    if op == "press":
        atspi.press(node, request.get("action"))
        return {}
    if op == "text":
        return {"text": content(node)}
    if op == "wait_text":
        def matches():
            current = content(node_of(request, timeout))
            if "equals" in request:
                return current == request["equals"]
            return request["holds"] in current
        try:
            atspi.wait_for(matches, timeout, what="text")
        except TimeoutError:
            return {"ok": False, "error": "text is " + repr(content(node))}
        return {}
    if op == "set_text":
        atspi.set_text(node, request["text"])
        return {}
    if op == "focus":
        atspi.focus(node)
        return {}
    if op == "state":
        return {"enabled": atspi.enabled(node), "showing": atspi.showing(node),
                "checked": atspi.checked(node)}
    return {"ok": False, "error": "unknown op " + op}


def main():
    for line in sys.stdin:
        if not line.strip():
            continue
        try:
            answer = handle(json.loads(line))
            answer.setdefault("ok", True)
        except Exception as error:  # a miss is an answer, not the end of the bridge
            answer = {"ok": False, "error": f"{type(error).__name__}: {error}"}
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
