#include "engine/history/HistoryLog.h"

#include <syslog.h>

#include <cstdio>
#include <cstring>

Q_LOGGING_CATEGORY(lcHistory, "com.dovrane.tarvel.history", QtInfoMsg)

namespace {

QtMessageHandler g_previous = nullptr;

int syslogPriority(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
            return LOG_DEBUG;
        case QtInfoMsg:
            return LOG_NOTICE;
        case QtWarningMsg:
            return LOG_WARNING;
        case QtCriticalMsg:
        case QtFatalMsg:
            return LOG_ERR;
    }
    return LOG_NOTICE;
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category && std::strcmp(context.category, lcHistory().categoryName()) == 0) {
        const QByteArray text = message.toUtf8();
        std::fprintf(stderr, "%s: %s\n", context.category, text.constData());
        std::fflush(stderr);
        syslog(syslogPriority(type), "%s", text.constData());
        return;
    }
    if (g_previous) {
        g_previous(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
    }
}

}  // namespace

void installHistoryLogSink() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    // The ident string must outlive every syslog() call.
    static const char kIdent[] = "com.dovrane.tarvel";
    openlog(kIdent, LOG_PID, LOG_USER);
    g_previous = qInstallMessageHandler(handle);
}
