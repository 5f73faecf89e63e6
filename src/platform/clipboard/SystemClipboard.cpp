#include "platform/clipboard/SystemClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMimeData>
#include <QStringDecoder>
#include <cstdlib>
#include <optional>

#include "engine/core/Logging.h"
#include "platform/clipboard/X11SelectionReader.h"
#include "platform/x11/X11Connection.h"

#include <xcb/xcb.h>

namespace {

const QString kPlainText = QStringLiteral("text/plain");
const QString kUtf8Text = QStringLiteral("text/plain;charset=utf-8");

// The X11 text targets that Qt answers from "text/plain" alone, whatever else it holds.
bool isTextTarget(const QString& target) {
    return target == QLatin1String("UTF8_STRING") || target == QLatin1String("STRING") ||
           target == QLatin1String("TEXT");
}

// The owner's text from the best of its text formats: UTF-8 first, then STRING (Latin-1 by
// definition), TEXT (in the owner's choice of encoding) and COMPOUND_TEXT (Latin-1 while it
// switches to no other character set).
std::optional<QString> textOf(const ClipboardService::Snapshot& snapshot) {
    const auto find = [&](QLatin1String target) -> const QByteArray* {
        for (const ClipboardService::Format& format : snapshot) {
            if (format.mimeType.compare(target, Qt::CaseInsensitive) == 0) {
                return &format.data;
            }
        }
        return nullptr;
    };
    for (const auto target :
         {QLatin1String("text/plain;charset=utf-8"), QLatin1String("UTF8_STRING")}) {
        if (const QByteArray* bytes = find(target)) {
            return QString::fromUtf8(*bytes);
        }
    }
    if (const QByteArray* bytes = find(QLatin1String("STRING"))) {
        return QString::fromLatin1(*bytes);
    }
    if (const QByteArray* bytes = find(QLatin1String("TEXT"))) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(*bytes);
        return utf8.hasError() ? QString::fromLatin1(*bytes) : text;
    }
    if (const QByteArray* bytes = find(QLatin1String("COMPOUND_TEXT"))) {
        if (!bytes->contains('\x1b')) {
            return QString::fromLatin1(*bytes);
        }
    }
    return std::nullopt;
}

}  // namespace

SystemClipboard::SystemClipboard(QObject* parent) : QObject(parent) {
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this,
            [this](QClipboard::Mode mode) {
                if (mode == QClipboard::Clipboard && !m_writing) {
                    ++m_changeCount;
                }
            });
    if (X11Connection::isQtConnection()) {
        xcb_connection_t* connection = X11Connection::get();
        static const char kName[] = "CLIPBOARD";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
        if (atom) {
            m_clipboardAtom = atom->atom;
            std::free(atom);
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
    }
}

SystemClipboard::~SystemClipboard() {
    if (m_clipboardAtom && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool SystemClipboard::ownsClipboard() const {
    return QGuiApplication::clipboard()->ownsClipboard();
}

bool SystemClipboard::isBeingRead() const {
    return m_lastRequest.isValid() && m_lastRequest.elapsed() < kReadQuietMs;
}

void SystemClipboard::setText(const QString& text) {
    m_writing = true;
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    m_writing = false;
    ++m_changeCount;
}

void SystemClipboard::restore(const Snapshot& snapshot) {
    auto* data = new QMimeData;
    bool hasPlain = false;
    bool hasUtf8 = false;
    for (const Format& format : snapshot) {
        // Under their own names they would never be served: Qt answers them from "text/plain".
        if (isTextTarget(format.mimeType)) {
            continue;
        }
        data->setData(format.mimeType, format.data);
        hasPlain = hasPlain || format.mimeType == kPlainText;
        hasUtf8 = hasUtf8 || format.mimeType.compare(kUtf8Text, Qt::CaseInsensitive) == 0;
    }
    // Qt offers UTF8_STRING, STRING and TEXT, the targets older clients ask for, only beside
    // plain "text/plain"; MIME readers find the UTF-8 type.
    if (!hasPlain) {
        if (const std::optional<QString> text = textOf(snapshot)) {
            data->setData(kPlainText, text->toUtf8());
            if (!hasUtf8) {
                data->setData(kUtf8Text, text->toUtf8());
            }
        }
    }
    m_writing = true;
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    m_writing = false;
    ++m_changeCount;
    qCDebug(lcClipboard) << "restored" << snapshot.size() << "formats";
}

ClipboardService::Snapshot SystemClipboard::localSnapshot() const {
    Snapshot snapshot;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data) {
        return snapshot;
    }
    for (const QString& type : data->formats()) {
        if (!type.contains(QLatin1Char('/'))) {
            continue;
        }
        const QByteArray bytes = data->data(type);
        if (!bytes.isNull()) {
            snapshot.append({type, bytes});
        }
    }
    return snapshot;
}

QCoro::Task<ClipboardService::Snapshot> SystemClipboard::snapshot() {
    // Without X11 selections Qt has the contents at hand. On X11 even our own contents are read
    // like anyone else's: Qt learns late that another client took the clipboard, and then
    // fetches the new owner's contents while the event loop stands still.
    if (!X11Connection::isQtConnection()) {
        co_return localSnapshot();
    }
    co_return co_await X11SelectionReader::read(kOwnerPatience);
}

QCoro::Task<QString> SystemClipboard::text() {
    // Read like the snapshot, for the same reason; the text targets that plain X11 clients offer
    // (UTF8_STRING, STRING) are no MIME types, so the snapshot would miss them.
    if (!X11Connection::isQtConnection()) {
        co_return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    }
    co_return co_await X11SelectionReader::readText(kOwnerPatience);
}

bool SystemClipboard::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
        const auto* request = static_cast<const xcb_selection_request_event_t*>(message);
        if (request->selection == m_clipboardAtom) {
            m_lastRequest.start();
        }
    }
    return false;
}
