#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The dictionary page's model: the "vocabulary" setting shown as a list of terms, with adding and
// removing. Every change rewrites the setting in its normal form: the terms, trimmed, joined by
// ", ".
class Settings;

class DictionaryView : public QObject {
    Q_OBJECT
public:
    explicit DictionaryView(Settings& settings, QObject* parent = nullptr);

    // The setting as it reads now (the built-in terms while it is unset).
    QString vocabulary() const;
    // The non-empty pieces between commas, trimmed, in the setting's order; copies stay.
    QStringList terms() const;
    static QStringList terms(const QString& vocabulary);

    QString newTerm() const { return m_newTerm; }
    void setNewTerm(const QString& text);
    // Whether "Add" is enabled: the typed term, trimmed, is not empty.
    bool canAdd() const;

    // Adds the typed term (commas become spaces); a term already listed in any case only empties
    // the field; a term that is empty after cleaning changes nothing.
    void add();
    // Removes every exact copy of the term.
    void remove(const QString& term);

    // The typed term as add() would store it.
    static QString normalisedTerm(const QString& typed);

signals:
    void termsChanged();
    void newTermChanged();

private:
    void write(const QStringList& terms);

    Settings& m_settings;
    QString m_newTerm;
};
