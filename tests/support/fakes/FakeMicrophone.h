#pragma once

#include "engine/dictation/ports/MicrophoneAuthorization.h"

class FakeMicrophone final : public MicrophoneAuthorization {
public:
    bool authorized = true;
    int requests = 0;

    bool isAuthorized() const override { return authorized; }
    void requestAccess() override { ++requests; }
};
