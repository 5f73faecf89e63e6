#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include "engine/dictation/ports/SoundPlayer.h"

class QSoundEffect;

// Plays the program's own short sounds ("Pop", "Tink", "Funk", "Basso"), kept in the Qt
// resources under :/sounds/<name>.wav, with QSoundEffect.
class QtSoundPlayer : public QObject, public SoundPlayer {
    Q_OBJECT
public:
    static const QStringList& names();
    // The resource of a sound; empty for a name without one.
    static QString resourceFor(const QString& name);

    explicit QtSoundPlayer(QObject* parent = nullptr);

    void play(const QString& name) override;

private:
    QSoundEffect* effectFor(const QString& name);

    QHash<QString, QSoundEffect*> m_effects;
};
