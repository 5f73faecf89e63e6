"""Another X client holding a key combination: grabs it on the root window (with and without
Caps Lock and Num Lock, as a desktop's shortcut daemon does), prints "held", and lets go when a
line arrives on standard input or the input closes.

Usage: /usr/bin/python3 hold_shortcut.py [keysym [modifier keysym]]   (default: space Super_L)
"""
import sys

from Xlib import X, XK, display


def modifier_mask(d, keysym_name):
    """The ModN mask whose keys include the keysym (Super_L is on Mod4 in most maps)."""
    wanted = {code for code, _ in d.keysym_to_keycodes(XK.string_to_keysym(keysym_name))}
    for index, codes in enumerate(d.get_modifier_mapping()):
        if any(code in wanted for code in codes if code):
            return 1 << index
    raise SystemExit(f"no modifier holds {keysym_name}")


def main():
    key = sys.argv[1] if len(sys.argv) > 1 else "space"
    modifier = sys.argv[2] if len(sys.argv) > 2 else "Super_L"
    d = display.Display()
    root = d.screen().root
    keycode = d.keysym_to_keycode(XK.string_to_keysym(key))
    mask = modifier_mask(d, modifier)
    num_lock = modifier_mask(d, "Num_Lock")
    errors = []
    for extra in (0, X.LockMask, num_lock, X.LockMask | num_lock):
        root.grab_key(keycode, mask | extra, True, X.GrabModeAsync, X.GrabModeAsync,
                      onerror=lambda error, request: errors.append(error))
    d.sync()
    if errors:
        raise SystemExit(f"the grab failed: {errors[0]}")
    print("held", flush=True)
    sys.stdin.readline()
    root.ungrab_key(keycode, X.AnyModifier)
    d.sync()
    d.close()


if __name__ == "__main__":
    main()
