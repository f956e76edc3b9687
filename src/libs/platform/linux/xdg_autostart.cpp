#include "platform/linux/xdg_autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include "base/debug_log.h"

QString XdgAutostart::path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/velmora-vpn.desktop");
}

QString XdgAutostart::execArgument(const QString &programPath)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+-]+$"));
    if (plain.match(programPath).hasMatch())
        return programPath;
    // Quoted, with the four characters the desktop entry format reserves inside quotes
    // escaped; then every backslash doubled, because the value is a string first.
    QString quoted;
    for (const QChar c : programPath) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    // The string's own escapes for what would otherwise break the line (a new key after it).
    quoted.replace(u'\n', QStringLiteral("\\n"));
    quoted.replace(u'\r', QStringLiteral("\\r"));
    quoted.replace(u'\t', QStringLiteral("\\t"));
    // A percent sign would start a field code.
    quoted.replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

QByteArray XdgAutostart::contents(const QString &programPath)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Velmora VPN\n"
                          "Icon=velmora-vpn\n"
                          "Exec=%1 --hidden\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execArgument(programPath))
        .toUtf8();
}

bool XdgAutostart::isEnabled() const
{
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Desktops switch an entry off without removing it.
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return false;
    }
    return true;
}

void XdgAutostart::setEnabled(bool enabled)
{
    if (enabled) {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QSaveFile file(path());
        const bool written = file.open(QIODevice::WriteOnly)
            && file.write(contents(QCoreApplication::applicationFilePath())) >= 0 && file.commit();
        if (!written)
            debugLog(QStringLiteral("cannot write the autostart entry ") + path() + QStringLiteral(": ")
                     + file.errorString());
    } else if (QFile::exists(path()) && !QFile::remove(path())) {
        debugLog(QStringLiteral("cannot remove the autostart entry ") + path());
    }
}

std::unique_ptr<StartAtLogin> StartAtLogin::create()
{
    return std::make_unique<XdgAutostart>();
}
