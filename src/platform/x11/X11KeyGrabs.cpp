#include "platform/x11/X11KeyGrabs.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <cstdlib>
#include <memory>

#include "engine/core/Logging.h"
#include "platform/x11/X11Connection.h"

#include <xcb/xcb.h>

namespace {

constexpr int kBadAccess = 10;

}  // namespace

X11KeyGrabs::X11KeyGrabs() {
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

X11KeyGrabs::~X11KeyGrabs() {
    for (const auto& [combo, held] : m_held) {
        release(held);
    }
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

void X11KeyGrabs::setHandler(Handler handler) {
    m_handler = std::move(handler);
}

bool X11KeyGrabs::grab(const KeyCombo& combo) {
    if (m_held.count(combo)) {
        return true;
    }
    // Without Qt's connection the events would never be read.
    if (!X11Connection::isQtConnection()) {
        return false;
    }
    xcb_connection_t* connection = X11Connection::get();
    m_root = X11Connection::rootWindow();
    m_keymap = X11Keymap::fetch(connection);
    const auto keycode = m_keymap.xKeycode(combo.keyCode);
    if (!connection || !m_root || !keycode) {
        qCDebug(lcHotkey) << "no key for code" << combo.keyCode;
        return false;
    }

    const auto modifiers = m_keymap.modifierBits(combo.flags);
    if (!modifiers) {
        qCDebug(lcHotkey) << "the keyboard map lacks a modifier of" << Qt::hex << combo.flags;
        return false;
    }

    Held held;
    held.keycode = *keycode;
    const quint16 lock = X11Keymap::kLockMask;
    const quint16 numLock = m_keymap.numLockMask();
    for (quint16 extra : {quint16(0), lock, numLock, quint16(lock | numLock)}) {
        const quint16 variant = *modifiers | extra;
        if (held.modifiers.contains(variant)) {
            continue;
        }
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(
            connection, 0, m_root, variant, held.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            const bool taken = error->error_code == kBadAccess;
            std::free(error);
            qCDebug(lcHotkey) << (taken ? "key held by another client" : "key grab refused");
            release(held);
            return false;
        }
        held.modifiers.append(variant);
    }
    m_held.emplace(combo, held);
    restartRepeats();
    return true;
}

void X11KeyGrabs::ungrab(const KeyCombo& combo) {
    const auto it = m_held.find(combo);
    if (it == m_held.end()) {
        return;
    }
    release(it->second);
    m_held.erase(it);
    restartRepeats();
}

void X11KeyGrabs::restartRepeats() {
    m_repeats.reset();
    // A grabbed key that is down now was pressed before the grab (a shortcut just recorded is
    // still held): its next press is a repeat, whichever way the server reports repeats, and the
    // shortcut counts again only after a release.
    xcb_connection_t* connection = X11Connection::get();
    if (!connection || m_held.empty()) {
        return;
    }
    std::unique_ptr<xcb_query_keymap_reply_t, decltype(&std::free)> keymap(
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr), &std::free);
    if (!keymap) {
        return;
    }
    for (const auto& [combo, held] : m_held) {
        if (keymap->keys[held.keycode / 8] & (1u << (held.keycode % 8))) {
            m_repeats.markHeld(held.keycode);
        }
    }
}

void X11KeyGrabs::release(const Held& held) {
    // Grabs exist only on Qt's connection and end with it.
    if (!X11Connection::isQtConnection()) {
        return;
    }
    xcb_connection_t* connection = X11Connection::get();
    for (quint16 variant : held.modifiers) {
        xcb_ungrab_key(connection, held.keycode, m_root, variant);
    }
    xcb_flush(connection);
}

bool X11KeyGrabs::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (m_held.empty() || eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* generic = static_cast<const xcb_generic_event_t*>(message);
    const quint8 type = generic->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) {
        return false;
    }
    // Press and release events share one layout.
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(generic);
    const bool press = type == XCB_KEY_PRESS;
    if (key->event != m_root) {
        // A grabbed key that was down before its grab (a shortcut just recorded) may be let go
        // over a window of ours, where the grab does not see it: only with that release does
        // its next press count as a new one.
        if (!press) {
            m_repeats.feed(key->detail, false, key->time);
        }
        return false;
    }
    KeyEvent event;
    event.keyCode = m_keymap.storedKeyCode(key->detail).value_or(-1);
    event.flags = m_keymap.shortcutFlags(key->state);
    event.down = press;
    event.autorepeat = m_repeats.feed(key->detail, press, key->time);
    if (m_handler) {
        m_handler(event);
    }
    // The grab has already kept the event from the focused window. Qt still reads it: its time
    // stamp keeps the connection's clock current for clipboard ownership.
    return false;
}
