#pragma once

#include <QString>
#include <memory>

class AccessibilityTrust;
class ClipboardService;
class MicrophoneAuthorization;
class SoundServerMicrophone;
class SoundPlayer;
class TextInserterPort;

// The Linux services of the desktop end, made once for the process: the clipboard service that
// every clipboard write goes through, the paste, the trust check, the microphone permission and
// the sounds.
class DesktopServices {
public:
    DesktopServices();
    ~DesktopServices();

    TextInserterPort* inserter();
    MicrophoneAuthorization* microphone();
    // The same, for watching input devices come and go.
    SoundServerMicrophone* soundServerMicrophone();
    SoundPlayer* sounds();
    ClipboardService* clipboard();
    AccessibilityTrust* trust();
    // Whether the shortcut grabs and the synthesised paste can work here.
    bool isTrusted(bool prompt);
    // Puts a plain text on the clipboard (the menu's copy items).
    void copyText(const QString& text);

private:
    struct Parts;
    std::unique_ptr<Parts> d;
};
