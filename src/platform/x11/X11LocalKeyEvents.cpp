#include "platform/x11/X11LocalKeyEvents.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

namespace {

bool isModifierKey(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
            return true;
        default:
            return false;
    }
}

QString nameOf(const QKeyEvent& event) {
    if (event.key() != 0 && event.key() != Qt::Key_unknown) {
        const QString name = QKeySequence(event.key()).toString(QKeySequence::NativeText);
        if (!name.isEmpty()) {
            return name;
        }
    }
    return QStringLiteral("Key ") + QString::number(event.nativeScanCode());
}

}  // namespace

class X11LocalKeyEvents::Installed : public LocalKeyEvents::Monitor {
public:
    Installed(X11LocalKeyEvents* owner, quint64 generation)
        : m_owner(owner), m_generation(generation) {}
    ~Installed() override {
        if (m_owner) {
            m_owner->remove(m_generation);
        }
    }

private:
    QPointer<X11LocalKeyEvents> m_owner;
    quint64 m_generation;
};

X11LocalKeyEvents::X11LocalKeyEvents(KeymapSource keymap, QObject* parent)
    : QObject(parent), m_keymapSource(std::move(keymap)) {
    if (!m_keymapSource) {
        m_keymapSource = [] { return X11Keymap::current(); };
    }
}

X11LocalKeyEvents::~X11LocalKeyEvents() {
    remove(m_generation);
}

std::unique_ptr<LocalKeyEvents::Monitor> X11LocalKeyEvents::addMonitor(Handler handler) {
    if (!qApp || !handler) {
        return nullptr;
    }
    // A fresh map for every capture, so a layout changed since the last one is followed.
    X11Keymap keymap = m_keymapSource();
    if (!keymap.isValid()) {
        return nullptr;
    }
    m_keymap = std::move(keymap);
    m_handler = std::move(handler);
    m_lastSeen = {};
    ++m_generation;
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    return std::make_unique<Installed>(this, m_generation);
}

void X11LocalKeyEvents::remove(quint64 generation) {
    if (generation != m_generation) {
        return;  // a newer monitor replaced that one
    }
    m_handler = nullptr;
    if (m_filtering && qApp) {
        qApp->removeEventFilter(this);
    }
    m_filtering = false;
}

void X11LocalKeyEvents::releaseTextFocus() {
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->testAttribute(Qt::WA_InputMethodEnabled)) {
        focus->clearFocus();
    }
}

std::optional<LocalKeyEvent> X11LocalKeyEvents::translate(const QKeyEvent& event,
                                                          const X11Keymap& keymap) {
    const bool press = event.type() == QEvent::KeyPress;
    const quint8 keycode = quint8(event.nativeScanCode());
    const quint16 state = quint16(event.nativeModifiers());
    const quint16 bits = keymap.modifierBitsOf(keycode);

    LocalKeyEvent out;
    if (bits || isModifierKey(event.key())) {
        // The X event carries the state before it; the recorder shows the keys held after it.
        out.type = LocalKeyEvent::Type::flagsChanged;
        out.flags = keymap.shortcutFlags(press ? quint16(state | bits) : quint16(state & ~bits));
        return out;
    }
    if (!press) {
        return std::nullopt;
    }
    out.type = LocalKeyEvent::Type::keyDown;
    out.keyCode = keymap.storedKeyCode(keycode);
    out.flags = keymap.shortcutFlags(state);
    if (!out.keyCode) {
        out.keyName = nameOf(event);
    }
    return out;
}

bool X11LocalKeyEvents::seenBefore(const QKeyEvent& event) {
    const Seen seen{&event, int(event.type()), quint64(event.timestamp()), event.nativeScanCode(),
                    event.nativeModifiers()};
    if (seen == m_lastSeen) {
        return true;
    }
    m_lastSeen = seen;
    return false;
}

bool X11LocalKeyEvents::eventFilter(QObject* watched, QEvent* event) {
    if (!m_handler) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Claimed for the key press that follows, so no window or menu shortcut fires
            // instead of the key being recorded.
            event->accept();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto& key = static_cast<const QKeyEvent&>(*event);
            if (seenBefore(key)) {
                return false;
            }
            const std::optional<LocalKeyEvent> translated = translate(key, m_keymap);
            if (!translated) {
                return false;
            }
            // The handler may end the capture and with it this monitor.
            const Handler handler = m_handler;
            return handler(*translated);
        }
        default:
            return QObject::eventFilter(watched, event);
    }
}
