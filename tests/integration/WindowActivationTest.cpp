#include <gtest/gtest.h>

#include <QByteArray>
#include <QWidget>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WindowActivation.h"

#include <xcb/xcb.h>

namespace {

struct Message {
    QByteArray type;
    xcb_window_t window = 0;
    std::vector<quint32> data;
    bool operator==(const Message&) const = default;
};

void PrintTo(const Message& m, std::ostream* os) {
    *os << m.type.toStdString() << " window " << m.window << " [";
    for (quint32 d : m.data) {
        *os << " " << d;
    }
    *os << " ]";
}

// A client that takes the window manager's part: it keeps the desktop properties and receives
// the requests that other clients send to the root window.
class FakeWindowManager {
public:
    FakeWindowManager() : m_connection(xcb_connect(nullptr, nullptr)) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_generic_error_t* error = xcb_request_check(
            m_connection,
            xcb_change_window_attributes_checked(m_connection, m_root, XCB_CW_EVENT_MASK, &mask));
        m_managing = !error;
        std::free(error);
    }
    ~FakeWindowManager() { xcb_disconnect(m_connection); }

    bool managing() const { return m_managing; }

    void setDesktop(xcb_window_t window, const char* property, std::optional<quint32> value) {
        if (value) {
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom(property),
                                XCB_ATOM_CARDINAL, 32, 1, &*value);
        } else {
            xcb_delete_property(m_connection, window, atom(property));
        }
        sync(m_connection);
    }
    xcb_window_t root() const { return m_root; }

    // The requests that reached the root window so far. The sender's connection has had a round
    // trip, so what it sent is queued here before the reply of our own round trip.
    std::vector<Message> requests() {
        sync(X11Connection::get());
        sync(m_connection);
        std::vector<Message> out;
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* m = reinterpret_cast<xcb_client_message_event_t*>(event);
                out.push_back(Message{name(m->type), m->window,
                                      std::vector<quint32>(m->data.data32, m->data.data32 + 5)});
            }
            std::free(event);
        }
        return out;
    }

private:
    static void sync(xcb_connection_t* connection) {
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, quint16(qstrlen(name)), name), nullptr);
        const xcb_atom_t result = reply->atom;
        std::free(reply);
        return result;
    }
    QByteArray name(xcb_atom_t atom) {
        xcb_get_atom_name_reply_t* reply =
            xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr);
        QByteArray result(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
        std::free(reply);
        return result;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    bool m_managing = false;
};

}  // namespace

TEST(X11WindowActivation, MovesTheWindowToTheCurrentDesktopThenAsksToActivateIt) {
    ASSERT_TRUE(X11Connection::isQtConnection()) << "needs the xcb platform";
    FakeWindowManager wm;
    ASSERT_TRUE(wm.managing());
    QWidget widget;
    const auto window = xcb_window_t(widget.winId());
    X11WindowActivation activation;
    const Message activate{"_NET_ACTIVE_WINDOW", window, {1, 0, 0, 0, 0}};
    const struct {
        const char* what;
        std::optional<quint32> current;
        std::optional<quint32> windowDesktop;
        std::vector<Message> requests;
    } table[] = {
        {"no desktops kept: nothing asked", std::nullopt, 0, {}},
        {"on another desktop: moved here, then activated",
         2,
         0,
         {Message{"_NET_WM_DESKTOP", window, {2, 1, 0, 0, 0}}, activate}},
        {"on this desktop: activated", 1, 1, {activate}},
        {"on every desktop: activated", 1, 0xFFFFFFFF, {activate}},
        {"on no desktop yet: moved here, then activated",
         3,
         std::nullopt,
         {Message{"_NET_WM_DESKTOP", window, {3, 1, 0, 0, 0}}, activate}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        wm.setDesktop(wm.root(), "_NET_CURRENT_DESKTOP", row.current);
        wm.setDesktop(window, "_NET_WM_DESKTOP", row.windowDesktop);
        wm.requests();
        activation.activateOnCurrentDesktop(window);
        EXPECT_EQ(wm.requests(), row.requests);
    }
}
