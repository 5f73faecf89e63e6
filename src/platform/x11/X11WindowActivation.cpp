#include "platform/x11/X11WindowActivation.h"

#include <QByteArray>
#include <array>
#include <cstdlib>
#include <optional>

#include "platform/x11/X11Connection.h"

#include <xcb/xcb.h>

namespace {

// The source indication of a request from an ordinary application.
constexpr quint32 kSourceApplication = 1;
// A window on every desktop.
constexpr quint32 kAllDesktops = 0xFFFFFFFF;

xcb_atom_t atom(xcb_connection_t* connection, const QByteArray& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()),
        nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

std::optional<quint32> cardinal(xcb_connection_t* connection, xcb_window_t window,
                                xcb_atom_t property) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    std::optional<quint32> result;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        result = *static_cast<const quint32*>(xcb_get_property_value(reply));
    }
    std::free(reply);
    return result;
}

// A client message to the root window, as the window manager expects requests about a window.
void request(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
             const std::array<quint32, 5>& data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    for (size_t i = 0; i < data.size(); ++i) {
        event.data.data32[i] = data[i];
    }
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

}  // namespace

void X11WindowActivation::activateOnCurrentDesktop(quintptr window) {
    xcb_connection_t* connection = X11Connection::get();
    const xcb_window_t root = X11Connection::rootWindow();
    if (!connection || !root || !window) {
        return;
    }
    const auto here = cardinal(connection, root, atom(connection, "_NET_CURRENT_DESKTOP"));
    if (!here) {
        return;
    }
    const xcb_window_t id = xcb_window_t(window);
    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    const auto there = cardinal(connection, id, desktop);
    if (there != here && there != kAllDesktops) {
        request(connection, root, id, desktop, {*here, kSourceApplication, 0, 0, 0});
    }
    request(connection, root, id, atom(connection, "_NET_ACTIVE_WINDOW"),
            {kSourceApplication, XCB_CURRENT_TIME, 0, 0, 0});
    xcb_flush(connection);
}
