#include "account/ComputerName.h"

#include <QFile>
#include <QSysInfo>

namespace {

// machine-info is an environment-style file: values may be bare, in single quotes (taken
// literally) or in double quotes (backslash escapes the next character).
QString unquote(const QString& value) {
    if (value.size() >= 2 && value.front() == u'\'' && value.back() == u'\'') {
        return value.mid(1, value.size() - 2);
    }
    if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') {
        const QString inner = value.mid(1, value.size() - 2);
        QString out;
        for (qsizetype i = 0; i < inner.size(); ++i) {
            if (inner[i] == u'\\' && i + 1 < inner.size()) {
                ++i;
            }
            out.append(inner[i]);
        }
        return out;
    }
    return value;
}

}  // namespace

QString ComputerName::prettyHostName(const QString& machineInfoPath) {
    QFile file(machineInfoPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    QString found;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        static const QString key = QStringLiteral("PRETTY_HOSTNAME=");
        if (line.startsWith(key)) {
            found = unquote(line.mid(key.size()).trimmed());
        }
    }
    return found.trimmed();
}

QString ComputerName::localizedName() {
    const QString pretty = prettyHostName(QStringLiteral("/etc/machine-info"));
    if (!pretty.isEmpty()) {
        return pretty;
    }
    return QSysInfo::machineHostName().trimmed();
}
