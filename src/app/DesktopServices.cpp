#include "app/DesktopServices.h"

#include "engine/paste/TextInserter.h"
#include "platform/audio/SoundServerMicrophone.h"
#include "platform/clipboard/SystemClipboard.h"
#include "platform/sounds/QtSoundPlayer.h"
#include "platform/x11/X11KeySynthesizer.h"
#include "platform/x11/X11Trust.h"

struct DesktopServices::Parts {
    SystemClipboard clipboard;
    X11KeySynthesizer keys;
    X11Trust trust;
    TextInserter inserter{clipboard, keys, trust};
    SoundServerMicrophone microphone;
    QtSoundPlayer sounds;
};

DesktopServices::DesktopServices() : d(std::make_unique<Parts>()) {}

DesktopServices::~DesktopServices() = default;

TextInserterPort* DesktopServices::inserter() {
    return &d->inserter;
}

MicrophoneAuthorization* DesktopServices::microphone() {
    return &d->microphone;
}

SoundServerMicrophone* DesktopServices::soundServerMicrophone() {
    return &d->microphone;
}

SoundPlayer* DesktopServices::sounds() {
    return &d->sounds;
}

ClipboardService* DesktopServices::clipboard() {
    return &d->clipboard;
}

AccessibilityTrust* DesktopServices::trust() {
    return &d->trust;
}

bool DesktopServices::isTrusted(bool prompt) {
    return prompt ? d->trust.isTrustedWithPrompt() : d->trust.isTrusted();
}

void DesktopServices::copyText(const QString& text) {
    d->clipboard.setText(text);
}
