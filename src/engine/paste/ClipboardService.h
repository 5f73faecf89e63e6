#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QList>
#include <QString>

// The clipboard as the program uses it. Every clipboard write of the program goes through the
// one service, which counts them; together with clipboard ownership that tells whether anyone
// else has written since.
class ClipboardService {
public:
    struct Format {
        QString mimeType;
        QByteArray data;
        bool operator==(const Format&) const = default;
    };
    using Snapshot = QList<Format>;

    virtual ~ClipboardService() = default;

    // The clipboard's contents in every format that holds them (MIME types, and on X11 also the
    // text targets of programs that predate MIME, such as UTF8_STRING); empty when it holds
    // nothing copyable or its owner does not answer in time.
    virtual QCoro::Task<Snapshot> snapshot() = 0;
    // The clipboard's text; empty when it holds none or its owner does not answer in time.
    virtual QCoro::Task<QString> text() {
        const Snapshot formats = co_await snapshot();
        for (const char* type : {"text/plain;charset=utf-8", "text/plain"}) {
            for (const Format& format : formats) {
                if (format.mimeType.compare(QLatin1String(type), Qt::CaseInsensitive) == 0) {
                    co_return QString::fromUtf8(format.data);
                }
            }
        }
        co_return QString();
    }
    virtual void setText(const QString& text) = 0;
    virtual void restore(const Snapshot& snapshot) = 0;

    // Raised by each write of the program and by each change seen from outside.
    virtual quint64 changeCount() const = 0;
    // Whether the clipboard still holds what the program put there last.
    virtual bool ownsClipboard() const = 0;
    // Whether another client is still fetching the program's clipboard contents.
    virtual bool isBeingRead() const = 0;
};
