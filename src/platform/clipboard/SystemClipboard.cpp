#include "platform/clipboard/SystemClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMimeData>
#include <cstdlib>

#include "engine/core/Logging.h"
#include "platform/clipboard/X11SelectionReader.h"
#include "platform/x11/X11Connection.h"

#include <xcb/xcb.h>

namespace {

const QString kPlainText = QStringLiteral("text/plain");
const QString kUtf8Text = QStringLiteral("text/plain;charset=utf-8");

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
    const QByteArray* utf8 = nullptr;
    for (const Format& format : snapshot) {
        data->setData(format.mimeType, format.data);
        hasPlain = hasPlain || format.mimeType == kPlainText;
        if (format.mimeType.compare(kUtf8Text, Qt::CaseInsensitive) == 0) {
            utf8 = &format.data;
        }
    }
    // Qt offers the text targets older clients ask for only beside plain "text/plain".
    if (!hasPlain && utf8) {
        data->setData(kPlainText, *utf8);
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
