#include "SeededHistory.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "engine/history/Dictation.h"

bool seedHistory(int count) {
    const QString path =
        qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Dovrane Tarvel/history.json");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QList<Dictation> records;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        Dictation r;
        r.id = QUuid::createUuid();
        r.date = now.addSecs(-qint64(i) * 1800);
        r.durationSeconds = 4.0 + (i % 40);
        r.text = QStringLiteral(
                     "Please send the quarterly figures to the team before Friday and remind "
                     "everyone that the review moves to the big room on the third floor, number "
                     "%1, and that the slides are due the evening before.")
                     .arg(i);
        r.wordCount = Dictation::wordCountOf(r.text);
        r.rawText = QStringLiteral("um please send the quarterly figures uh to the team");
        r.transcribeMs = 600 + i % 700;
        r.audioBytes = 128000 + i;
        r.providerRaw = QStringLiteral("groq");
        r.transcriptionModel = QStringLiteral("whisper-large-v3-turbo");
        records.append(r);
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(*Dictation::encodeList(records)) > 0;
}
