#include "platform/sounds/QtSoundPlayer.h"
#include "engine/core/Logging.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSoundEffect>
#include <QUrl>

const QStringList& QtSoundPlayer::names() {
    static const QStringList list{QStringLiteral("Pop"), QStringLiteral("Tink"),
                                  QStringLiteral("Funk"), QStringLiteral("Basso")};
    return list;
}

QString QtSoundPlayer::resourceFor(const QString& name) {
    if (!names().contains(name)) {
        return {};
    }
    return QStringLiteral(":/sounds/") + name + QStringLiteral(".wav");
}

QtSoundPlayer::QtSoundPlayer(QObject* parent) : QObject(parent) {}

QSoundEffect* QtSoundPlayer::effectFor(const QString& name) {
    if (QSoundEffect* effect = m_effects.value(name)) {
        return effect;
    }
    const QString resource = resourceFor(name);
    if (resource.isEmpty() || !QFile::exists(resource)) {
        return nullptr;
    }
    // Made on first use: the audio output is looked up then, not at start-up.
    auto* effect = new QSoundEffect(this);
    effect->setSource(QUrl(QStringLiteral("qrc") + resource));
    m_effects.insert(name, effect);
    return effect;
}

void QtSoundPlayer::play(const QString& name) {
    QSoundEffect* effect = effectFor(name);
    if (!effect) {
        return;
    }
    qCDebug(lcSounds) << "play" << name;
    effect->play();
}
