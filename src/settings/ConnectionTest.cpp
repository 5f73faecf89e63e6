#include "settings/ConnectionTest.h"

#include <QPointer>

#include "engine/core/TarvelError.h"
#include "engine/transcription/ModelResolver.h"
#include "settings/SettingsView.h"

ConnectionTest::ConnectionTest(SettingsView& view) : m_view(view) {}

void ConnectionTest::set(std::optional<QString>& line, const std::optional<QString>& text) {
    if (line != text) {
        line = text;
        emit m_view.changed();
    }
}

void ConnectionTest::setRunning(bool running) {
    if (m_running != running) {
        m_running = running;
        emit m_view.changed();
    }
}

void ConnectionTest::abandon() {
    ++m_number;
    setRunning(false);
}

void ConnectionTest::start() {
    const Provider tested = m_view.provider();
    const quint64 number = ++m_number;
    setRunning(true);
    clear();
    run(tested, number);
}

QCoro::Task<> ConnectionTest::run(Provider tested, quint64 number) {
    // The test lives inside its view: while the view is there, so is this.
    QPointer<SettingsView> view(&m_view);
    QStringList ids;
    std::optional<QString> failure;
    try {
        ids = co_await m_view.services().listModels(tested);
    } catch (const std::exception& error) {
        failure = errorMessage(error);
    } catch (...) {
        failure = QStringLiteral("The model list could not be read.");
    }
    // Only the newest test may speak: an older one belongs to a key or back end since replaced.
    if (!view || number != m_number) {
        co_return;
    }
    setRunning(false);
    if (m_view.provider() != tested) {
        co_return;
    }
    if (failure) {
        set(m_error, failure);
    } else {
        applyResolvedModels(ids, tested);
    }
}

void ConnectionTest::applyResolvedModels(const QStringList& ids, Provider provider) {
    set(m_error, std::nullopt);
    set(m_status, QStringLiteral("Connected to ") + displayName(provider) + QStringLiteral(": ") +
                      QString::number(ids.size()) + QStringLiteral(" models available"));
    QStringList notes;
    const struct {
        ModelPurpose purpose;
        QString (SettingsView::*get)() const;
        void (SettingsView::*store)(const QString&);
        QString label;
    } purposes[] = {
        {ModelPurpose::transcription, &SettingsView::transcriptionModel,
         &SettingsView::setTranscriptionModel, QStringLiteral("transcription")},
        {ModelPurpose::cleanup, &SettingsView::chatModel, &SettingsView::setChatModel,
         QStringLiteral("cleanup")},
    };
    for (const auto& p : purposes) {
        const QString current = (m_view.*p.get)();
        const std::optional<QString> resolved =
            ModelResolver::resolve(p.purpose, provider, ids, current);
        if (!resolved) {
            notes << QStringLiteral("No ") + p.label + QStringLiteral(" model here matches ") +
                         current + QStringLiteral(".");
        } else if (*resolved != current) {
            (m_view.*p.store)(*resolved);
            QString label = p.label;
            label[0] = label[0].toUpper();
            notes << label + QStringLiteral(" model updated to ") + *resolved + QStringLiteral(".");
        }
    }
    notes << QStringLiteral("In use: ") + m_view.transcriptionModel() +
                 QStringLiteral(" for transcription, ") + m_view.chatModel() +
                 QStringLiteral(" for cleanup.");
    set(m_detail, notes.join(QLatin1Char(' ')));
}

void ConnectionTest::clear() {
    set(m_status, std::nullopt);
    set(m_detail, std::nullopt);
    set(m_error, std::nullopt);
}
