/*
 * Builds the support report in memory and later shows or saves that same copy. gather opens the
 * store, asks the tunnel service, collects texts from the log, the settings and the system, and
 * passes each through one redactor into m_files. preview and writeTo read only m_files, so neither
 * handles unredacted text. A service that cannot be asked does not stop the report; its error
 * becomes part of it.
 */
#include "diagnostics_report.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>

#include "base/app_settings.h"
#include "base/debug_log.h"
#include "leak_check.h"
#include "platform/tunnel_backend.h"
#include "storage/preference_keys.h"
#include "storage/preference_store.h"
#include "tunnel_protocol.h"
#include "user_redaction.h"

namespace {
// The newest part of the program's log that goes into the report.
constexpr qint64 logTailBytes = 512 * 1024;

// Gives the last `bytes` bytes of the file, or all of a shorter one. A file that cannot be opened
// gives an empty result, so a missing log is no error. The cut falls on a byte and may split a
// line or a UTF-8 character.
QByteArray tailOf(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (file.size() > bytes)
        file.seek(file.size() - bytes);
    return file.readAll();
}

QString programLog()
{
    const QString path = DebugLog::filePath();
    // The current log is served first and the older ".1" file gets what is left of the limit: with
    // 100 KiB in the current log, up to 412 KiB come from the older one. They are joined older
    // first, to keep the order of time.
    const QByteArray current = tailOf(path, logTailBytes);
    const QByteArray older = tailOf(path + QStringLiteral(".1"), logTailBytes - current.size());
    return QString::fromUtf8(older + current);
}

QString found(bool present)
{
    return present ? QStringLiteral("present") : QStringLiteral("missing");
}

QString executable(const QString &name)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (!path.isEmpty())
        return path;
    // The administrators' folders, which a user's PATH often lacks.
    const QString system = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return system.isEmpty() ? QStringLiteral("not found") : system;
}

QString resolverManager()
{
    const QFileInfo resolvConf(QStringLiteral("/etc/resolv.conf"));
    QString text = resolvConf.isSymLink() ? QStringLiteral("/etc/resolv.conf links to ") + resolvConf.symLinkTarget()
                                          : QStringLiteral("/etc/resolv.conf is a plain file");
    // Judged by the files these services keep under /run, without asking the services themselves;
    // both can be reported at once.
    if (QFileInfo::exists(QStringLiteral("/run/systemd/resolve/stub-resolv.conf")))
        text += QStringLiteral("; systemd-resolved runs");
    if (QFileInfo::exists(QStringLiteral("/run/NetworkManager")))
        text += QStringLiteral("; NetworkManager runs");
    return text;
}

QString summary(const QDateTime &made, const QString &serviceState, const QString &dataPlane)
{
    const AppSettings &settings = AppSettings::instance();
    // The store is read directly here, so this must run after gather has opened it.
    const auto *store = PreferenceStore::instance();
    QStringList lines{
        QStringLiteral("Velmora VPN diagnostics, made %1").arg(made.toString(Qt::ISODate)),
        QStringLiteral("Program: velmora-vpn %1, Qt %2")
            .arg(QStringLiteral(VELMORA_VERSION), QString::fromLatin1(qVersion())),
        QStringLiteral("Provider profile: %1")
            .arg(settings.profileName().isEmpty() ? QStringLiteral("none") : settings.profileName()),
        QStringLiteral("Provider configured: %1").arg(settings.providerConfigured() ? "yes" : "no"),
        QStringLiteral("System: %1, kernel %2 %3")
            .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion()),
        QStringLiteral("Resolver: ") + resolverManager(),
        QStringLiteral("/dev/net/tun: ") + found(QFileInfo::exists(QStringLiteral("/dev/net/tun"))),
        QStringLiteral("nft: ") + executable(QStringLiteral("nft")),
        QStringLiteral("wireguard-go: ") + executable(QStringLiteral("wireguard-go")),
        QStringLiteral("Tunnel service: ") + serviceState,
        QStringLiteral("Data plane: ") + (dataPlane.isEmpty() ? QStringLiteral("not told") : dataPlane),
        QStringLiteral("Chosen server: ") + store->readText(PrefKey::currentNode),
        QStringLiteral("Allow local network: %1, block without VPN: %2")
            .arg(store->readFlag(PrefKey::allowLocalNetwork, true) ? "on" : "off",
                 store->readFlag(PrefKey::blockWithoutTunnel, false) ? "on" : "off"),
        QStringLiteral("Secure storage: %1").arg(store->credentialsPersist() ? "available" : "not available"),
    };
    return lines.join(u'\n') + u'\n';
}
}  // namespace

QCoro::Task<DiagnosticsReport> DiagnosticsReport::gather(TunnelBackend *backend)
{
    // What is known to be secret comes from the store: it must be open before anything is read.
    auto opening = PreferenceStore::instance()->open();
    co_await std::move(opening);
    DiagnosticsReport report;
    report.m_made = QDateTime::currentDateTimeUtc();
    QString serviceState = QStringLiteral("answered");
    QJsonObject serviceView;
    try {
        auto asking = backend->diagnostics();
        serviceView = co_await std::move(asking);
    } catch (const TunnelError &error) {
        // Only a TunnelError is turned into text; any other exception leaves gather and reaches
        // whoever awaits it. serviceView stays empty in this case, which the service.txt step
        // below relies on.
        serviceState = QStringLiteral("could not be asked: ") + error.detail();
    }
    // The service's texts read best as they are, one line each, not as escaped JSON strings.
    QString service = QString::fromUtf8(QJsonDocument(serviceView).toJson(QJsonDocument::Indented));
    for (const QLatin1String member : {TunnelProtocol::Diagnostics::firewall, TunnelProtocol::Diagnostics::routes,
                                       TunnelProtocol::Diagnostics::rules}) {
        // A member the service left out reads as an empty string, so its heading stands with
        // nothing below it.
        service += QStringLiteral("\n== %1 ==\n").arg(member) + serviceView.value(member).toString();
    }
    service += QStringLiteral("\n== log ==\n");
    for (const QJsonValue &line : serviceView.value(TunnelProtocol::Diagnostics::log).toArray())
        service += line.toString() + u'\n';

    // One redactor serves all the files because it remembers the addresses it has met: where they
    // are numbered, "[address 1]" in the log and in the service's routes is the same address.
    Redactor redactor = redactorForThisUser();
    // Every file must enter the report through this function, since nothing redacts later. The
    // order of the calls is the order in the preview and the archive.
    const auto add = [&report, &redactor](const QString &name, const QString &text) {
        report.m_files.append({name, redactor.redact(text).toUtf8()});
    };
    // The data plane's name comes from the service and is cut to 64 characters, which keeps the
    // summary line short; a missing one is empty and shows as "not told".
    add(QStringLiteral("summary.txt"),
        summary(report.m_made, serviceState,
                serviceView.value(TunnelProtocol::Diagnostics::dataPlane).toString().left(64)));
    add(QStringLiteral("settings.txt"), AppSettings::instance().listing());
    // With no answer, the file holds the reason alone instead of an empty object and bare
    // headings.
    add(QStringLiteral("service.txt"), serviceView.isEmpty() ? serviceState + u'\n' : service);
    add(QStringLiteral("program.log"), programLog());
    // The last "Check for leaks", if any: what support asks first when traffic went astray.
    const QString leakCheck = LeakCheck::lastText();
    add(QStringLiteral("leak-check.txt"),
        leakCheck.isEmpty() ? QStringLiteral("No leak check was made.\n") : leakCheck);
    co_return report;
}

QString DiagnosticsReport::preview() const
{
    QString text;
    for (const TarArchive::File &file : m_files)
        text += QStringLiteral("== %1 ==\n").arg(file.name) + QString::fromUtf8(file.content) + u'\n';
    return text;
}

QString DiagnosticsReport::suggestedFileName() const
{
    // m_made is in UTC, and so is the name: a report made at 12:30 in a zone two hours ahead ends
    // in "-1030.tar".
    return QStringLiteral("velmora-diagnostics-%1.tar").arg(m_made.toString(QStringLiteral("yyyyMMdd-HHmm")));
}

QString DiagnosticsReport::writeTo(const QString &path) const
{
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed save leaves
    // an existing file at this path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // Set before the content is written, so that the report is not first stored under wider
    // permissions.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(TarArchive::make(m_files, m_made));
    // commit also fails when the write before it failed, so this one check covers both.
    return file.commit() ? QString() : file.errorString();
}
