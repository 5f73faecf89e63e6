#include "engine/core/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
Settings* g_installed = nullptr;

// The file holds the account's e-mail address: only its owner may read it or look into its
// folder (the program's own). Files and folders of earlier versions are closed up too.
void tightenExisting(const QString& filePath) {
    ::chmod(QFile::encodeName(QFileInfo(filePath).absolutePath()).constData(), 0700);
    ::chmod(QFile::encodeName(filePath).constData(), 0600);
}

// Made private from their first byte; the atomic rewrite keeps an existing file's mode.
void createPrivately(const QString& filePath) {
    const QString folder = QFileInfo(filePath).absolutePath();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    const int fd =
        ::open(QFile::encodeName(filePath).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
}

}  // namespace

Settings::Settings(const QString& filePath, QObject* parent)
    : QObject(parent), m_store(filePath, QSettings::IniFormat) {
    tightenExisting(filePath);
}

Settings& Settings::shared() {
    if (!g_installed) {
        g_installed = new Settings(defaultFilePath());
    }
    return *g_installed;
}

void Settings::setShared(Settings* settings) {
    g_installed = settings;
}

QString Settings::defaultFilePath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/Dovrane Tarvel/settings.ini");
}

QString Settings::filePath() const {
    return m_store.fileName();
}

bool Settings::contains(const QString& key) const {
    return m_store.contains(key);
}

QVariant Settings::storedValue(const QString& key) const {
    return m_store.value(key);
}

QVariant Settings::value(const QString& key) const {
    if (m_store.contains(key)) {
        return m_store.value(key);
    }
    return m_defaults.value(key);
}

QString Settings::string(const QString& key) const {
    const QVariant v = value(key);
    // QSettings reads an unquoted value with commas in a hand-edited file ("A, B, C") as a list;
    // the user wrote one text. Our own writes quote such texts.
    if (v.typeId() == QMetaType::QStringList) {
        return v.toStringList().join(QStringLiteral(", "));
    }
    return v.isValid() ? v.toString() : QString();
}

bool Settings::boolean(const QString& key) const {
    return toBoolean(value(key));
}

double Settings::number(const QString& key) const {
    bool ok = false;
    const double d = value(key).toDouble(&ok);
    return ok ? d : 0.0;
}

bool Settings::toBoolean(const QVariant& value) {
    if (!value.isValid()) {
        return false;
    }
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    // The INI file keeps every value as text.
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("yes")) {
        return true;
    }
    bool ok = false;
    const double d = text.toDouble(&ok);
    return ok && d != 0.0;
}

void Settings::setValue(const QString& key, const QVariant& value) {
    createPrivately(m_store.fileName());
    m_store.setValue(key, value);
    m_store.sync();
    emit changed(key);
}

void Settings::remove(const QString& key) {
    m_store.remove(key);
    m_store.sync();
    emit changed(key);
}

void Settings::registerDefaults(const QVariantMap& defaults) {
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        m_defaults.insert(it.key(), it.value());
    }
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        if (!m_store.contains(it.key())) {
            emit changed(it.key());
        }
    }
}
