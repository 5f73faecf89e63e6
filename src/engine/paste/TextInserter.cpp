#include "engine/paste/TextInserter.h"

#include <QLoggingCategory>
#include <QPointer>

#include "engine/core/Clock.h"
#include "engine/core/Logging.h"
#include "engine/core/PrefsKey.h"
#include "engine/core/Settings.h"
#include "engine/paste/AccessibilityTrust.h"
#include "engine/paste/ClipboardService.h"
#include "engine/paste/KeySynthesizer.h"

TextInserter::TextInserter(ClipboardService& clipboard, KeySynthesizer& keys,
                           AccessibilityTrust& trust, QObject* parent)
    : QObject(parent), m_clipboard(clipboard), m_keys(keys), m_trust(trust) {}

QCoro::Task<bool> TextInserter::insert(QString text) {
    QPointer<TextInserter> self(this);
    const bool trusted = m_trust.isTrusted();
    ClipboardService::Snapshot saved;
    if (trusted && Settings::shared().boolean(PrefsKey::restoreClipboard)) {
        saved = co_await m_clipboard.snapshot();
        if (!self) {
            co_return false;
        }
    }
    m_clipboard.setText(text);
    const quint64 ownCount = m_clipboard.changeCount();
    qCDebug(lcPaste) << "text on the clipboard;" << saved.size() << "earlier formats kept";
    if (!trusted) {
        co_return false;
    }

    co_await Clock::shared().sleep(kPasteDelay);
    if (!self) {
        co_return false;
    }
    // With Shift, Alt or Super still down the keystroke would be another shortcut.
    for (auto waited = std::chrono::milliseconds(0);
         waited < kModifierPatience && m_keys.pasteModifiersHeld(); waited += kPollInterval) {
        co_await Clock::shared().sleep(kPollInterval);
        if (!self) {
            co_return false;
        }
    }
    if (!m_keys.pressPaste()) {
        co_return false;
    }
    if (saved.isEmpty()) {
        co_return true;
    }

    co_await Clock::shared().sleep(kRestoreDelay);
    if (!self) {
        co_return true;
    }
    // Restoring while the target still fetches the text would paste the old contents there.
    for (auto waited = std::chrono::milliseconds(0);
         waited < kReadPatience && m_clipboard.isBeingRead(); waited += kPollInterval) {
        co_await Clock::shared().sleep(kPollInterval);
        if (!self) {
            co_return true;
        }
    }
    if (m_clipboard.changeCount() == ownCount && m_clipboard.ownsClipboard() &&
        !m_clipboard.isBeingRead()) {
        m_clipboard.restore(saved);
    } else {
        qCDebug(lcPaste) << "clipboard changed since the paste; not restored";
    }
    co_return true;
}
