#include "dashboard/DictionaryView.h"

#include "engine/core/PrefsKey.h"
#include "engine/core/Settings.h"

namespace {

const QString kVocabularyKey = PrefsKey::vocabulary;

// Spaces and tabs only, as opposed to QString::trimmed().
QString trimmedOfSpaces(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t')) {
        ++start;
    }
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t')) {
        --end;
    }
    return text.mid(start, end - start);
}

}  // namespace

DictionaryView::DictionaryView(Settings& settings, QObject* parent)
    : QObject(parent), m_settings(settings) {
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == kVocabularyKey) {
            emit termsChanged();
        }
    });
}

QString DictionaryView::vocabulary() const {
    return m_settings.string(kVocabularyKey);
}

QStringList DictionaryView::terms() const {
    return terms(vocabulary());
}

QStringList DictionaryView::terms(const QString& vocabulary) {
    QStringList result;
    for (const QString& piece : vocabulary.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString term = piece.trimmed();
        if (!term.isEmpty()) {
            result.append(term);
        }
    }
    return result;
}

void DictionaryView::setNewTerm(const QString& text) {
    if (text == m_newTerm) {
        return;
    }
    m_newTerm = text;
    emit newTermChanged();
}

bool DictionaryView::canAdd() const {
    return !m_newTerm.trimmed().isEmpty();
}

QString DictionaryView::normalisedTerm(const QString& typed) {
    QString term = typed.trimmed();
    term.replace(QLatin1Char(','), QLatin1Char(' '));
    return trimmedOfSpaces(term);
}

void DictionaryView::add() {
    const QString term = normalisedTerm(m_newTerm);
    if (term.isEmpty()) {
        return;
    }
    const QStringList current = terms();
    const bool listed = std::any_of(current.cbegin(), current.cend(), [&term](const QString& t) {
        return t.compare(term, Qt::CaseInsensitive) == 0;
    });
    if (!listed) {
        write(current + QStringList{term});
    }
    setNewTerm(QString());
}

void DictionaryView::remove(const QString& term) {
    QStringList remaining;
    for (const QString& t : terms()) {
        if (t != term) {
            remaining.append(t);
        }
    }
    write(remaining);
}

void DictionaryView::write(const QStringList& terms) {
    m_settings.setValue(kVocabularyKey, terms.join(QStringLiteral(", ")));
}
