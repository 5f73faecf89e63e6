#pragma once

#include <memory>

#include "engine/recording/AudioInput.h"

class QAudioSource;

// The default input of the sound server through QAudioSource in push mode. The devices are
// asked for at every start: a server that was missing at the first query is found later only
// that way.
class QtAudioInput : public AudioInput {
public:
    QtAudioInput();
    ~QtAudioInput() override;

    bool hasDevice() override;
    bool start(QIODevice* sink) override;
    void stop() override;
    bool isActive() const override;

private:
    std::unique_ptr<QAudioSource> m_source;
};
