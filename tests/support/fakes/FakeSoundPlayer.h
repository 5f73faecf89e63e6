#pragma once

#include <QStringList>

#include "engine/dictation/ports/SoundPlayer.h"

class FakeSoundPlayer final : public SoundPlayer {
public:
    QStringList played;
    QStringList* journal = nullptr;

    void play(const QString& name) override {
        played << name;
        if (journal) {
            *journal << QStringLiteral("sound ") + name;
        }
    }
};
