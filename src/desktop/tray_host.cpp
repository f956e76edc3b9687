/*
 * Looks for a tray in two places, the StatusNotifier watcher on the session bus and the X server's
 * tray selection, and reports when a StatusNotifier host turns up later. present() asks both at
 * the moment of the call and keeps nothing, while an object of the class listens for two bus
 * signals that both end in checkHost(). possible() needs neither bus nor display, since it judges
 * by the environment and the arguments alone.
 */
#include "tray_host.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <xcb/xcb.h>

namespace {
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

bool statusNotifierHostRegistered()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The connection is tested first because interface() is null on a bus that is not connected.
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(watcherService))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    // Get takes an interface and a property name; the watcher's interface is spelled like its
    // service, so one constant serves for both.
    get.setArguments({watcherService, QStringLiteral("IsStatusNotifierHostRegistered")});
    // A panel answers at once; one that hangs must not hold the window back.
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    // Get wraps its value in a variant, hence the two steps of unpacking. An error or a timeout is
    // not a ReplyMessage and counts as no host.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}

// An XEmbed tray owns the selection _NET_SYSTEM_TRAY_S<screen> on the X server.
bool xembedTrayPresent()
{
    if (QGuiApplication::platformName() != u"xcb")
        return false;
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screen);
    bool present = false;
    // xcb_connect never returns null: a failed connection is an object in an error state, which
    // still has to be disconnected below.
    if (!xcb_connection_has_error(connection)) {
        const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
        // The 1 asks for the atom only if it exists already, so looking creates nothing on the
        // server. On screen 0 the name is _NET_SYSTEM_TRAY_S0.
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
                connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
            present = owner && owner->owner != XCB_WINDOW_NONE;
            free(owner);
        }
        free(atom);
    }
    xcb_disconnect(connection);
    return present;
}
}  // namespace

TrayHost::TrayHost(QObject *parent)
    : QObject(parent)
    , m_watcher(watcherService, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForRegistration)
{
    connect(&m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayHost::checkHost);
    // The watcher may come first and its host a moment later.
    QDBusConnection::sessionBus().connect(watcherService, watcherPath, watcherService,
                                          QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(checkHost()));
}

bool TrayHost::possible(const QStringList &arguments)
{
    // The variable is read first so that a -platform argument overrides it; of several such
    // arguments the last one counts.
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == u"--screenshot" || argument.startsWith(u"--screenshot="))
            return false;
        if ((argument == u"-platform" || argument == u"--platform") && i + 1 < arguments.size())
            platform = arguments.at(i + 1);
    }
    static const QStringList withoutDesktop{QStringLiteral("offscreen"), QStringLiteral("minimal"),
                                            QStringLiteral("linuxfb"), QStringLiteral("eglfs"), QStringLiteral("vnc")};
    // Plugin options after a colon are cut off, so "vnc:size=800x600" is compared as "vnc". With
    // no platform named the text is empty, which is not in the list, and the answer is true.
    return !withoutDesktop.contains(platform.section(u':', 0, 0));
}

bool TrayHost::present()
{
    return statusNotifierHostRegistered() || xembedTrayPresent();
}

void TrayHost::checkHost()
{
    // Both signals can arrive for one panel start; m_appeared lets only the first successful check
    // through.
    if (m_appeared || !statusNotifierHostRegistered())
        return;
    m_appeared = true;
    emit appeared();
}
