#pragma once

#include <QObject>
#include <chrono>

#include "engine/dictation/ports/TextInserterPort.h"

class AccessibilityTrust;
class ClipboardService;
class KeySynthesizer;

// Delivers text into the focused application: the text goes onto the clipboard, Ctrl+V is
// synthesised, and with "restoreClipboard" on the earlier contents come back afterwards unless
// someone else has written to the clipboard meanwhile.
class TextInserter : public QObject, public TextInserterPort {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPasteDelay{50};
    static constexpr std::chrono::milliseconds kRestoreDelay{500};
    // How long the paste waits for the user to let go of Shift, Alt and Super.
    static constexpr std::chrono::milliseconds kModifierPatience{2000};
    // How long the restore waits for a client still fetching the pasted text.
    static constexpr std::chrono::milliseconds kReadPatience{1000};
    static constexpr std::chrono::milliseconds kPollInterval{20};

    // The services must outlive the inserter.
    TextInserter(ClipboardService& clipboard, KeySynthesizer& keys, AccessibilityTrust& trust,
                 QObject* parent = nullptr);

    QCoro::Task<bool> insert(QString text) override;

private:
    ClipboardService& m_clipboard;
    KeySynthesizer& m_keys;
    AccessibilityTrust& m_trust;
};
