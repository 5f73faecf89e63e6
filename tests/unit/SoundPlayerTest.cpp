#include <gtest/gtest.h>

#include <QFile>
#include <QSoundEffect>
#include <QTest>
#include <QUrl>
#include <QtEndian>

#include "platform/sounds/QtSoundPlayer.h"

namespace {

TEST(SoundPlayer, EachNamedSoundIsAShortWavInTheResources) {
    ASSERT_EQ(QtSoundPlayer::names(), QStringList({"Pop", "Tink", "Funk", "Basso"}));
    for (const QString& name : QtSoundPlayer::names()) {
        SCOPED_TRACE(name.toStdString());
        QFile file(QtSoundPlayer::resourceFor(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QByteArray wav = file.readAll();
        ASSERT_GT(wav.size(), 44);
        EXPECT_EQ(wav.left(4), "RIFF");
        EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
        EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 20), 1) << "integer PCM";
        EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 22), 1) << "mono";
        EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 34), 16);
        const quint32 rate = qFromLittleEndian<quint32>(wav.constData() + 24);
        const quint32 bytes = qFromLittleEndian<quint32>(wav.constData() + 40);
        EXPECT_EQ(qsizetype(bytes), wav.size() - 44);
        const double seconds = bytes / 2.0 / rate;
        EXPECT_GT(seconds, 0.05);
        EXPECT_LT(seconds, 0.6);
        int peak = 0;
        for (qsizetype i = 44; i + 1 < wav.size(); i += 2) {
            peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(wav.constData() + i))));
        }
        EXPECT_GT(peak, 8000) << "too quiet to hear";
        EXPECT_LT(peak, 32767) << "clipped";

        QSoundEffect effect;
        effect.setSource(QUrl("qrc" + file.fileName()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return effect.status() != QSoundEffect::Loading; }));
        EXPECT_EQ(effect.status(), QSoundEffect::Ready);
    }
    EXPECT_EQ(QtSoundPlayer::resourceFor("Glass"), "");
    QtSoundPlayer player;
    player.play("Glass");
}

}  // namespace
