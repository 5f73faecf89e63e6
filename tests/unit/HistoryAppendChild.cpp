// A process that appends one record to a history and then ends the way it is told, for the
// tests of what reaches the disk: history_append_child <history.json> <kill|quit|term>
//   kill: waits to be killed; quit: quits its event loop at once; term: quits on SIGTERM.
// It prints "appended" once append() has returned.
#include <QCoreApplication>
#include <QTimeZone>
#include <QTimer>
#include <cstdio>

#include "engine/history/HistoryStore.h"
#include "platform/process/TerminationSignals.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: history_append_child <history.json> <kill|quit|term>\n");
        return 2;
    }
    const QByteArray mode = argv[2];
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, &QCoreApplication::quit);
    HistoryStore store(QString::fromLocal8Bit(argv[1]), {}, QTimeZone::utc());

    Dictation record;
    record.id = QUuid::createUuid();
    record.date = QDateTime::currentDateTimeUtc();
    record.durationSeconds = 2;
    record.text = QStringLiteral("appended");
    record.wordCount = 1;
    store.append(record);
    std::printf("appended\n");
    std::fflush(stdout);

    if (mode == "quit") {
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    }
    return app.exec();
}
