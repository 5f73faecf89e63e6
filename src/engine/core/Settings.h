#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The program's settings store: an INI file with registered defaults held in memory only.
// Every write of the program goes through here, is synced at once and announced with changed().
// The file (0600) and the folder it lives in (0700, the program's own) are its owner's only.
class Settings : public QObject {
    Q_OBJECT
public:
    explicit Settings(const QString& filePath, QObject* parent = nullptr);

    // The process-wide store. Without an installed one, a store at defaultFilePath() is created.
    static Settings& shared();
    // Installs the process-wide store (composition root and tests); ownership stays with the
    // caller.
    static void setShared(Settings* settings);
    // $XDG_CONFIG_HOME/Dovrane Tarvel/settings.ini
    static QString defaultFilePath();

    QString filePath() const;

    // What the file holds, ignoring registered defaults.
    bool contains(const QString& key) const;
    QVariant storedValue(const QString& key) const;

    // The stored value, else the registered default, else an invalid QVariant.
    QVariant value(const QString& key) const;
    // Typed effective reads; an absent value reads as "", false or 0. An unquoted value with
    // commas in the file reads as the text it was, not as a list.
    QString string(const QString& key) const;
    bool boolean(const QString& key) const;
    double number(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

    // Defaults replace earlier registrations of the same keys; they are never written to disk.
    void registerDefaults(const QVariantMap& defaults);

    static bool toBoolean(const QVariant& value);

signals:
    void changed(const QString& key);

private:
    mutable QSettings m_store;
    QVariantMap m_defaults;
};
