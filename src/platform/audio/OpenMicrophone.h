#pragma once

#include "engine/dictation/ports/MicrophoneAuthorization.h"

// These desktops grant every application the microphone: always authorized, nothing to ask.
class OpenMicrophone : public MicrophoneAuthorization {
public:
    bool isAuthorized() const override { return true; }
    void requestAccess() override {}
};
