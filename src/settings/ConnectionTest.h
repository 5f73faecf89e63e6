#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <optional>

#include "engine/core/Provider.h"

class SettingsView;

// The connection test of a settings form: asks the stored back end for its model list, adopts
// valid model ids from it and keeps the result lines. Only the newest test may speak, and only
// while the back end it tested is still the stored one. Owned by its SettingsView, which it
// reaches through the view's public interface only.
class ConnectionTest {
public:
    explicit ConnectionTest(SettingsView& view);

    const std::optional<QString>& status() const { return m_status; }
    const std::optional<QString>& detail() const { return m_detail; }
    const std::optional<QString>& error() const { return m_error; }
    bool running() const { return m_running; }

    void start();
    // A running test's reply will be dropped (its key or back end has since been replaced).
    void abandon();
    void applyResolvedModels(const QStringList& ids, Provider provider);
    void clear();

private:
    QCoro::Task<> run(Provider tested, quint64 number);
    void setRunning(bool running);
    void set(std::optional<QString>& line, const std::optional<QString>& text);

    SettingsView& m_view;
    std::optional<QString> m_status;
    std::optional<QString> m_detail;
    std::optional<QString> m_error;
    bool m_running = false;
    quint64 m_number = 0;
};
