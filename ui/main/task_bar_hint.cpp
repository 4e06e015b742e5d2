/*
 * Adds the skip-task-bar state to a window's _NET_WM_STATE property, over the X11 connection that
 * Qt already has open. keepOut looks up both atoms, reads the present list of states, and writes
 * it back with one more entry. Without XCB support in the build, or when Qt runs on another
 * platform, it leaves the window alone.
 */
#include "task_bar_hint.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef MARVEK_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#endif

namespace taskbar {

#ifdef MARVEK_HAVE_XCB
namespace {

xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    // The 0 asks the server to create the atom if it does not exist yet, so NONE comes back only
    // when the request fails.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

std::vector<xcb_atom_t> windowStates(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t stateAtom)
{
    std::vector<xcb_atom_t> states;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, stateAtom, XCB_ATOM_ATOM, 0, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    // The data is read as atoms only if the property has that type and 32-bit items; a property
    // not set yet gives an empty list.
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The length is in bytes: 12 bytes make 3 atoms.
        states.assign(data, data + xcb_get_property_value_length(reply) / sizeof(xcb_atom_t));
    }
    std::free(reply);
    return states;
}

} // namespace

void keepOut(QWidget& window)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection) {
        return;
    }
    // winId() creates the native window if there is none yet.
    const auto native = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t stateAtom = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipAtom = internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    if (stateAtom == XCB_ATOM_NONE || skipAtom == XCB_ATOM_NONE) {
        return;
    }
    // Qt merges its own states into what the property holds when it maps the
    // window, so a state set here before mapping survives.
    std::vector<xcb_atom_t> states = windowStates(connection, native, stateAtom);
    for (const xcb_atom_t state : states) {
        if (state == skipAtom) {
            return;
        }
    }
    states.push_back(skipAtom);
    // Replace mode overwrites the whole property, which is why the states read above are sent
    // along.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, native, stateAtom, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
    xcb_flush(connection);
}

#else

void keepOut(QWidget&) {}

#endif

} // namespace taskbar
