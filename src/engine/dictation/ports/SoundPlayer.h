#pragma once

#include <QString>

// Plays the short named sounds of the dictation loop: "Pop", "Tink", "Funk", "Basso".
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;

    // A name without a sound plays nothing.
    virtual void play(const QString& name) = 0;
};
