/*
 * Makes, configures, reads and deletes a WireGuard device by netlink requests, each run to its end
 * before the method returns. start() makes the device, looks up the generic-netlink family id that
 * the later requests carry, and begins listening for the device's removal; the result follows as a
 * signal from the event loop. Configuring and reading therefore belong after up(). stop() takes
 * effect once, and m_made and m_stopped decide between them who still has to delete the device.
 */
#include "kernel_plane.h"

#include "netlink_exchange.h"
#include "netlink_listener.h"
#include "wg_netlink.h"

#include <QDebug>
#include <QTimer>
#include <cerrno>
#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

namespace {
// The family's id, or why it was not found.
std::optional<quint16> wireguardFamily(QString *error)
{
    std::optional<quint16> family;
    const auto request = WgNetlink::familyRequest(NetlinkExchange::nextSequence());
    const NetlinkExchange::Outcome outcome = NetlinkExchange::run(NETLINK_GENERIC, *request, false,
                                                                  [&family](quint16 type, QByteArrayView payload) {
                                                                      if (type != GENL_ID_CTRL)
                                                                          return false;
                                                                      family = WgNetlink::familyIdIn(payload);
                                                                      return family.has_value();
                                                                  });
    // Two ways to fail: the exchange itself went wrong, or it went well and no answer carried an
    // id. The text tells them apart, as outcome.error describes only the first.
    if (!outcome.ok() || !family) {
        *error = QStringLiteral("the kernel's WireGuard cannot be found: %1")
                     .arg(outcome.ok() ? QStringLiteral("no family id in its answer") : outcome.error);
        return std::nullopt;
    }
    return family;
}

bool deviceExists(const QString &device)
{
    return if_nametoindex(device.toLatin1().constData()) != 0;
}

// A link request whose device may be gone already: that is no failure.
void changeLink(std::unique_ptr<NetlinkMessage> message, const char *what, const QString &device)
{
    const NetlinkExchange::Outcome outcome = NetlinkExchange::run(NETLINK_ROUTE, *message, false);
    if (!outcome.ok() && outcome.errorNumber != ENODEV)
        qWarning().noquote() << "cannot" << what << "the WireGuard device" << device << ":" << outcome.error;
}
}  // namespace

KernelPlane::KernelPlane(QString device, QObject *parent)
    : DataPlane(parent)
    , m_device(std::move(device))
{
}

// The device is removed here only if stop() was never called. After Stop::inBackground the removal
// is left to whoever made that call, so the destructor keeps out of it.
KernelPlane::~KernelPlane()
{
    // The service may be exiting: nothing of the tunnel may outlive it.
    if (!m_stopped && m_made) {
        takeDown();
        stop(Stop::awaited);
    }
}

QString KernelPlane::whyNoKernelDevices(const QString &device)
{
    const NetlinkExchange::Outcome made = NetlinkExchange::run(
        NETLINK_ROUTE, *WgNetlink::newLink(NetlinkExchange::nextSequence(), device), false);
    if (!made.ok())
        return made.error;
    QString error;
    wireguardFamily(&error);
    // Deleted whether or not the family was found, so that the trial device does not stay behind
    // after a failed lookup.
    changeLink(WgNetlink::deleteLink(NetlinkExchange::nextSequence(), device), "delete", device);
    return error;
}

QString KernelPlane::makeDevice()
{
    const NetlinkExchange::Outcome made = NetlinkExchange::run(
        NETLINK_ROUTE, *WgNetlink::newLink(NetlinkExchange::nextSequence(), m_device), false);
    if (!made.ok())
        return QStringLiteral("cannot make the WireGuard device: %1").arg(made.error);
    // Set as soon as the device exists, before the steps that can still fail: when the family
    // lookup or the index lookup returns an error, stop() or the destructor still knows there is a
    // device to delete.
    m_made = true;
    QString error;
    const auto family = wireguardFamily(&error);
    if (!family)
        return error;
    m_family = *family;
    // Removal is recognised by this index and not by the name, since a device made later under the
    // same name gets an index of its own.
    const int index = int(if_nametoindex(m_device.toLatin1().constData()));
    if (index == 0)
        return QStringLiteral("the WireGuard device went at once");
    watchForRemoval(index);
    return {};
}

void KernelPlane::start()
{
    const QString error = makeDevice();
    // Told from the event loop, as a process's start would be.
    QTimer::singleShot(0, this, [this, error] {
        if (error.isEmpty())
            emit up();
        else
            emit failed(error);
    });
}

// The device deleted by anyone but this plane: the tunnel is gone.
void KernelPlane::watchForRemoval(int index)
{
    // Both callbacks below can find the device gone; the exchanged flag lets died() out once.
    const auto tellDied = [this] {
        if (!std::exchange(m_diedTold, true)) {
            qWarning().noquote() << "the WireGuard device" << m_device << "was removed";
            emit died();
        }
    };
    m_removal = std::make_unique<NetlinkListener>(
        NETLINK_ROUTE, RTMGRP_LINK, QStringLiteral("the WireGuard device"),
        [index, tellDied](const nlmsghdr &message) {
            // The group announces changes to all links, so other message types are passed over,
            // and the length is checked before the payload is read as an ifinfomsg.
            if (message.nlmsg_type != RTM_DELLINK || message.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
                return;
            const auto *link = static_cast<const ifinfomsg *>(NLMSG_DATA(&message));
            if (link->ifi_index == index)
                tellDied();
        },
        [this, tellDied](bool lost) {
            // Among the dropped announcements may have been the one awaited, so the kernel is
            // asked directly whether the name still exists.
            if (lost && !deviceExists(m_device))
                tellDied();
        });
    if (!m_removal->error().isEmpty())
        qWarning().noquote() << m_removal->error();
}

// A null message means it could not be built, and buildError says why; nothing is sent then. An
// empty result means the kernel accepted the configuration.
QString KernelPlane::set(const NetlinkMessage *message, const QString &buildError)
{
    if (!message)
        return buildError;
    const NetlinkExchange::Outcome outcome = NetlinkExchange::run(NETLINK_GENERIC, *message, false);
    return outcome.ok() ? QString()
                        : QStringLiteral("the kernel's WireGuard refused the configuration (%1)").arg(outcome.error);
}

QString KernelPlane::configure(const WgQuickConfig &config, const QStringList &endpoints, quint32 fwmark)
{
    QString error;
    const auto message = WgNetlink::setDevice(m_family, NetlinkExchange::nextSequence(), m_device, config, endpoints,
                                              fwmark, &error);
    return set(message.get(), error);
}

QString KernelPlane::restoreConfiguredKeepalive(const WgQuickConfig &config)
{
    const auto message = WgNetlink::restoreKeepalive(m_family, NetlinkExchange::nextSequence(), m_device, config);
    // Unlike in configure(), a null message is success here: there is nothing to restore.
    return message ? set(message.get(), {}) : QString();  // no peer was given the first-handshake keepalive
}

QString KernelPlane::provokeHandshake(const WgQuickConfig &config, const QStringList &endpoints)
{
    QString error;
    const auto message = WgNetlink::provokeHandshake(m_family, NetlinkExchange::nextSequence(), m_device, config,
                                                     endpoints, &error);
    return set(message.get(), error);
}

// The kernel may spread a device with many peers over several messages, so the figures are added
// up in one object. If the exchange fails midway the partial sums are dropped and nullopt is
// returned, which keeps a failed read distinct from counters at zero.
std::optional<DeviceFigures> KernelPlane::figures()
{
    DeviceFigures figures;
    const auto request = WgNetlink::getDevice(m_family, NetlinkExchange::nextSequence(), m_device);
    const NetlinkExchange::Outcome outcome = NetlinkExchange::run(
        NETLINK_GENERIC, *request, true, [this, &figures](quint16 type, QByteArrayView payload) {
            return type == m_family && WgNetlink::addFigures(payload, m_device, &figures);
        });
    return outcome.ok() ? std::optional(figures) : std::nullopt;
}

void KernelPlane::takeDown() const
{
    // Down, the device carries nothing more and its routes are gone; it is deleted after.
    changeLink(WgNetlink::setLinkDown(NetlinkExchange::nextSequence(), m_device), "take down", m_device);
}

// Returns true when the caller still has to see to removeLeftover(): only for Stop::inBackground,
// and only if a device was made. A second call does nothing and returns false, even if the first
// returned true.
bool KernelPlane::stop(Stop how)
{
    if (std::exchange(m_stopped, true))
        return false;
    m_removal.reset();  // deleting it is no news from now on
    if (how == Stop::inBackground)
        return m_made;
    removeLeftover();
    return false;
}

// The m_made test keeps this from deleting a device of the same name when this plane never managed
// to make its own. m_made is not cleared afterwards, so a repeated call relies on the existence
// check to find nothing to do.
void KernelPlane::removeLeftover() const
{
    if (m_made && deviceExists(m_device))
        changeLink(WgNetlink::deleteLink(NetlinkExchange::nextSequence(), m_device), "delete", m_device);
}
