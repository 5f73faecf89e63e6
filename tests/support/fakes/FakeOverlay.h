#pragma once

#include <QStringList>

#include "engine/dictation/ports/OverlayPort.h"

// Keeps every call as a short text: "show(recording,-,success)", "hide(3.5)", "push(0.5)", "reset".
class FakeOverlay final : public OverlayPort {
public:
    QStringList calls;
    QStringList* journal = nullptr;  // shared with other fakes to check the order of calls
    QList<double> levels;            // pushed since the last reset

    void show(TarvelState state, const std::optional<QString>& message, OverlayTone tone) override {
        note(QStringLiteral("show(%1,%2,%3)")
                 .arg(name(state), message.value_or(QStringLiteral("-")), name(tone)));
    }
    void hide(double afterSeconds) override { note(QStringLiteral("hide(%1)").arg(afterSeconds)); }
    void push(double level) override {
        levels << level;
        calls << QStringLiteral("push(%1)").arg(level);  // too many for the journal
    }
    void resetLevels() override {
        levels.clear();
        note(QStringLiteral("reset"));
    }

    // The calls without the level traffic.
    QStringList showsAndHides() const {
        QStringList out;
        for (const QString& call : calls) {
            if (call.startsWith(QLatin1String("show")) || call.startsWith(QLatin1String("hide"))) {
                out << call;
            }
        }
        return out;
    }

    void note(const QString& call) {
        calls << call;
        if (journal) {
            *journal << call;
        }
    }

    static QString name(TarvelState state) {
        switch (state) {
            case TarvelState::idle:
                return QStringLiteral("idle");
            case TarvelState::recording:
                return QStringLiteral("recording");
            case TarvelState::processing:
                return QStringLiteral("processing");
        }
        return {};
    }
    static QString name(OverlayTone tone) {
        switch (tone) {
            case OverlayTone::success:
                return QStringLiteral("success");
            case OverlayTone::warning:
                return QStringLiteral("warning");
            case OverlayTone::failure:
                return QStringLiteral("failure");
        }
        return {};
    }
};
