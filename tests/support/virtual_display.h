#pragma once

#include <QProcess>
#include <QString>

// An X server of our own (Xvfb) on a free display, with OpenGL through Mesa's software
// rasteriser; name() is "" when none could be started.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("640x800x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        // It writes the display's number once it accepts clients.
        if (m_server.waitForStarted() && m_server.waitForReadyRead(15000))
            m_name = u':' + QString::fromLatin1(m_server.readLine().trimmed());
    }
    ~VirtualDisplay()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
    }
    QString name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};
