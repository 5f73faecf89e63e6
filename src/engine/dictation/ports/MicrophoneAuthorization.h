#pragma once

// Permission to use the microphone. These desktops have no per-application permission: the Linux
// implementation reads as authorized while the sound server offers an input device.
class MicrophoneAuthorization {
public:
    virtual ~MicrophoneAuthorization() = default;

    virtual bool isAuthorized() const = 0;
    // Asks the user where the platform can; the answer arrives later and is not reported.
    virtual void requestAccess() = 0;
};
