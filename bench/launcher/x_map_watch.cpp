/*
 * Selects map events on the X root window, then has the Qt event loop call readEvents when the
 * socket has data, so the callback runs from that loop, at most once.
 */
#include "x_map_watch.h"

#include <QSocketNotifier>
#include <cstdlib>
#include <xcb/xcb.h>

XMapWatch::XMapWatch(std::function<void()> onMapped, QObject *parent)
    : QObject(parent)
    , m_onMapped(std::move(onMapped))
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect returns an object even on failure, so it is released here; m_connection
        // stays null.
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    // xcb buffers requests; unflushed, the event selection could wait here unsent.
    xcb_flush(connection);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &XMapWatch::readEvents);
}

XMapWatch::~XMapWatch()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

void XMapWatch::readEvents()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // SendEvent sets the top bit: 147 & 0x7f gives 19, MapNotify.
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event);
            if (!map->override_redirect && !m_seen) {
                m_seen = true;
                m_onMapped();
            }
        }
        std::free(event);
    }
    // A broken connection's socket stays readable and would fire the notifier endlessly.
    if (xcb_connection_has_error(m_connection))
        m_notifier->setEnabled(false);
}
