#include "settings/HotkeyRecorder.h"

#include <QPointer>

#include "engine/core/HotkeySpec.h"
#include "engine/dictation/TarvelController.h"

namespace {

HotkeyRecorder* g_installed = nullptr;

}  // namespace

HotkeyRecorder::HotkeyRecorder(TarvelController& controller, LocalKeyEvents& keys, QObject* parent)
    : ShortcutCapture(parent), m_controller(controller), m_keys(keys) {}

HotkeyRecorder::~HotkeyRecorder() {
    if (g_installed == this) {
        g_installed = nullptr;
    }
}

HotkeyRecorder& HotkeyRecorder::shared() {
    if (!g_installed) {
        qFatal("HotkeyRecorder::shared() used before the application installed it");
    }
    return *g_installed;
}

void HotkeyRecorder::setShared(HotkeyRecorder* recorder) {
    g_installed = recorder;
}

void HotkeyRecorder::begin() {
    if (m_monitor) {
        return;
    }
    setCapturing(true);
    setPressed(QString());
    setHint(std::nullopt);
    m_controller.setHotkeySuspended(true);
    m_keys.releaseTextFocus();
    QPointer<HotkeyRecorder> self(this);
    m_monitor = m_keys.addMonitor(
        [self](const LocalKeyEvent& event) { return self ? self->handle(event) : false; });
}

void HotkeyRecorder::cancel() {
    removeMonitor();
    setCapturing(false);
    setPressed(QString());
    setHint(std::nullopt);
}

bool HotkeyRecorder::handle(const LocalKeyEvent& event) {
    if (!m_capturing) {
        return false;
    }
    switch (event.type) {
        case LocalKeyEvent::Type::keyDown: {
            const quint64 flags = event.flags & kModifierMask;
            if (!event.keyCode) {
                // A key outside the shortcut's key codes could never be grabbed.
                refuse(event.keyName);
                return true;
            }
            const qint64 keyCode = *event.keyCode;
            if (flags == 0) {
                const HotkeySpec bare{keyCode, false, false, false, false, false};
                if (keyCode == HotkeySpec::kEscapeKeyCode) {
                    cancel();
                } else if (bare.isFunctionKey()) {
                    apply(bare);
                } else {
                    refuse(HotkeySpec::keyName(keyCode));
                }
                return true;
            }
            apply(HotkeySpec{
                keyCode, (flags & HotkeySpec::kFunctionFlag) != 0,
                (flags & HotkeySpec::kCommandFlag) != 0, (flags & HotkeySpec::kOptionFlag) != 0,
                (flags & HotkeySpec::kControlFlag) != 0, (flags & HotkeySpec::kShiftFlag) != 0});
            return true;
        }
        case LocalKeyEvent::Type::flagsChanged:
            setPressed(HotkeySpec::modifierDisplay(event.flags));
            return false;
    }
    return false;
}

void HotkeyRecorder::refuse(const QString& keyName) {
    setPressed(QString());
    setHint(keyName + QStringLiteral(" on its own would be taken from every app. ") +
            QStringLiteral("Hold Super, Ctrl, Alt, Shift or Hyper as well, or choose a "
                           "function key."));
}

void HotkeyRecorder::apply(const HotkeySpec& spec) {
    removeMonitor();
    setCapturing(false);
    setPressed(QString());
    setHint(std::nullopt);
    m_controller.updateHotkey(spec);
}

void HotkeyRecorder::removeMonitor() {
    m_monitor.reset();
    m_controller.setHotkeySuspended(false);
}

void HotkeyRecorder::setCapturing(bool capturing) {
    if (m_capturing != capturing) {
        m_capturing = capturing;
        emit capturingChanged();
    }
}

void HotkeyRecorder::setPressed(const QString& pressed) {
    if (m_pressed != pressed) {
        m_pressed = pressed;
        emit pressedChanged();
    }
}

void HotkeyRecorder::setHint(const std::optional<QString>& hint) {
    if (m_hint != hint) {
        m_hint = hint;
        emit hintChanged();
    }
}
