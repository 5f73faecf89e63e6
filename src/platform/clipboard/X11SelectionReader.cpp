#include "platform/clipboard/X11SelectionReader.h"
#include "engine/core/Logging.h"

#include <qcoro/qcorotimer.h>
#include <QLoggingCategory>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <optional>

#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeDeleter>;

struct Session {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    xcb_atom_t clipboard = 0;
    xcb_atom_t targets = 0;
    xcb_atom_t incr = 0;
    xcb_atom_t property = 0;
    std::unique_ptr<QSocketNotifier> notifier;

    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        notifier.reset();
        if (connection) {
            if (window) {
                xcb_destroy_window(connection, window);
                xcb_flush(connection);
            }
            xcb_disconnect(connection);
        }
    }
};

xcb_atom_t intern(xcb_connection_t* connection, const char* name) {
    Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

struct Property {
    xcb_atom_t type = XCB_ATOM_NONE;
    uint8_t format = 8;
    QByteArray data;
};

// Targets that describe the selection, its owner or a request instead of holding contents, and
// those that act on the owner (DELETE clears its selection, INSERT_* change it): never asked for.
// Server resources (PIXMAP, DRAWABLE, ...) go with the owner, so they are no contents either.
bool isMetaTarget(const QByteArray& name) {
    static const QSet<QByteArray> meta = [] {
        const QByteArray names =
            "TARGETS MULTIPLE TIMESTAMP SAVE_TARGETS DELETE INCR INSERT_SELECTION INSERT_PROPERTY "
            "LENGTH LIST_LENGTH CLIENT_WINDOW HOST_NAME USER PROCESS TASK OWNER_OS CLASS NAME "
            "CHARACTER_POSITION LINE_NUMBER COLUMN_NUMBER SPAN PIXMAP BITMAP DRAWABLE COLORMAP "
            "BACKGROUND FOREGROUND";
        const QByteArrayList list = names.split(' ');
        return QSet<QByteArray>(list.cbegin(), list.cend());
    }();
    return meta.contains(name);
}

// Reads and deletes the transfer property.
std::optional<Property> takeProperty(Session* s) {
    Owned<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(s->connection,
                               xcb_get_property(s->connection, 1, s->window, s->property,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, 0x1fffffff),
                               nullptr));
    if (!reply) {
        return std::nullopt;
    }
    const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    return Property{reply->type, reply->format, QByteArray(value, length)};
}

// The next event of the session, or null once the deadline has passed.
QCoro::Task<Owned<xcb_generic_event_t>> nextEvent(Session* s, Clock::time_point deadline) {
    for (;;) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(s->connection)) {
            co_return Owned<xcb_generic_event_t>(event);
        }
        if (xcb_connection_has_error(s->connection)) {
            co_return Owned<xcb_generic_event_t>();
        }
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left <= milliseconds(0)) {
            co_return Owned<xcb_generic_event_t>();
        }
        // The timer doubles as the wake-up: data on the connection ends its wait at once. A slot
        // without arguments: awaiting the signal itself would bind its private tag.
        QTimer wake;
        wake.setSingleShot(true);
        QObject::connect(s->notifier.get(), &QSocketNotifier::activated, &wake, [&wake] {
            if (wake.remainingTime() != 0) {
                wake.start(0);
            }
        });
        wake.start(left);
        co_await wake;
    }
}

// Asks the owner to convert the clipboard to the target; none when it refuses or falls silent
// for longer than the patience.
QCoro::Task<std::optional<Property>> convert(Session* s, xcb_atom_t target, milliseconds patience) {
    xcb_convert_selection(s->connection, s->window, s->clipboard, target, s->property,
                          XCB_CURRENT_TIME);
    xcb_flush(s->connection);
    for (;;) {
        const Owned<xcb_generic_event_t> event = co_await nextEvent(s, Clock::now() + patience);
        if (!event) {
            co_return std::nullopt;
        }
        if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) {
            continue;
        }
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
        if (notify->requestor != s->window || notify->target != target) {
            continue;
        }
        if (notify->property == XCB_ATOM_NONE) {
            co_return std::nullopt;
        }
        std::optional<Property> first = takeProperty(s);
        if (!first || first->type != s->incr) {
            co_return first;
        }
        // Large contents come in pieces, each a new value of the property; an empty one ends.
        Property whole;
        for (;;) {
            const Owned<xcb_generic_event_t> piece = co_await nextEvent(s, Clock::now() + patience);
            if (!piece) {
                co_return std::nullopt;
            }
            if ((piece->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
                continue;
            }
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(piece.get());
            if (change->window != s->window || change->atom != s->property ||
                change->state != XCB_PROPERTY_NEW_VALUE) {
                continue;
            }
            std::optional<Property> chunk = takeProperty(s);
            if (!chunk) {
                co_return std::nullopt;
            }
            if (chunk->data.isEmpty()) {
                qCDebug(lcClipboard) << "incremental transfer of" << whole.data.size() << "bytes";
                co_return whole;
            }
            if (whole.type == XCB_ATOM_NONE) {
                whole.type = chunk->type;
                whole.format = chunk->format;
            }
            whole.data += chunk->data;
        }
    }
}

// Connects, makes the requesting window and looks for an owner; false when there is none.
bool open(Session& s) {
    int screenNumber = 0;
    s.connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(s.connection)) {
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(s.connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        return false;
    }
    s.window = xcb_generate_id(s.connection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(s.connection, XCB_COPY_FROM_PARENT, s.window, screens.data->root, 0, 0, 1, 1,
                      0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    s.clipboard = intern(s.connection, "CLIPBOARD");
    s.targets = intern(s.connection, "TARGETS");
    s.incr = intern(s.connection, "INCR");
    s.property = intern(s.connection, "TARVEL_CLIPBOARD_SNAPSHOT");

    Owned<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        s.connection, xcb_get_selection_owner(s.connection, s.clipboard), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE) {
        return false;
    }
    s.notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(s.connection),
                                                   QSocketNotifier::Read);
    return true;
}

}  // namespace

QCoro::Task<QString> X11SelectionReader::readText(milliseconds patience) {
    Session s;
    if (!open(s)) {
        co_return QString();
    }
    for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING"}) {
        const auto asked = Clock::now();
        const std::optional<Property> data =
            co_await convert(&s, intern(s.connection, target), patience);
        if (data) {
            co_return qstrcmp(target, "STRING") == 0 ? QString::fromLatin1(data->data)
                                                     : QString::fromUtf8(data->data);
        }
        // An owner that refused one target may offer the next; one that fell silent is not
        // asked again.
        if (xcb_connection_has_error(s.connection) || Clock::now() - asked >= patience) {
            break;
        }
    }
    co_return QString();
}

QCoro::Task<ClipboardService::Snapshot> X11SelectionReader::read(milliseconds patience) {
    ClipboardService::Snapshot snapshot;
    Session s;
    if (!open(s)) {
        co_return snapshot;
    }
    const std::optional<Property> targets = co_await convert(&s, s.targets, patience);
    if (!targets || targets->type != XCB_ATOM_ATOM) {
        qCDebug(lcClipboard) << "the clipboard owner did not list its formats";
        co_return snapshot;
    }
    const auto* atoms = reinterpret_cast<const xcb_atom_t*>(targets->data.constData());
    const int count = int(targets->data.size() / sizeof(xcb_atom_t));
    QList<xcb_get_atom_name_cookie_t> cookies;
    for (int i = 0; i < count; ++i) {
        cookies.append(xcb_get_atom_name(s.connection, atoms[i]));
    }
    // MIME types and the X11 names of text alike (UTF8_STRING, STRING, TEXT, COMPOUND_TEXT):
    // programs that predate MIME offer only the latter.
    QList<std::pair<xcb_atom_t, QString>> dataTargets;
    QSet<QByteArray> seen;
    for (int i = 0; i < count; ++i) {
        Owned<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(s.connection, cookies[i], nullptr));
        if (!reply) {
            continue;
        }
        const QByteArray name(xcb_get_atom_name_name(reply.get()),
                              xcb_get_atom_name_name_length(reply.get()));
        if (!isMetaTarget(name) && !seen.contains(name)) {
            seen.insert(name);
            dataTargets.append({atoms[i], QString::fromLatin1(name)});
        }
    }
    for (const auto& [atom, target] : dataTargets) {
        const auto asked = Clock::now();
        const std::optional<Property> data = co_await convert(&s, atom, patience);
        if (!data) {
            // An owner that fell silent once is not waited for again.
            if (xcb_connection_has_error(s.connection) || Clock::now() - asked >= patience) {
                break;
            }
            continue;
        }
        // Contents are bytes; lists of numbers or ids would come back with another meaning.
        if (data->format == 8) {
            snapshot.append({target, data->data});
        }
    }
    co_return snapshot;
}
