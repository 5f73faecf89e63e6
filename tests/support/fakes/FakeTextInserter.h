#pragma once

#include <QStringList>
#include <functional>

#include "Gate.h"
#include "engine/dictation/ports/TextInserterPort.h"

class FakeTextInserter final : public TextInserterPort {
public:
    bool result = true;
    Gate* gate = nullptr;            // holds the paste open until opened
    std::function<void()> onInsert;  // runs when the paste begins
    QStringList texts;

    QCoro::Task<bool> insert(QString text) override {
        texts << text;
        if (onInsert) {
            onInsert();
        }
        if (gate) {
            co_await gate->wait();
        }
        co_return result;
    }
};
