#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

// Pastes a text into the application that has the keyboard focus.
class TextInserterPort {
public:
    virtual ~TextInserterPort() = default;

    // True when the text was pasted; false when pasting is not possible (no Accessibility trust),
    // in which case the text is left on the clipboard. Never throws; always finishes.
    virtual QCoro::Task<bool> insert(QString text) = 0;
};
