#pragma once

#include <QProcess>
#include <QString>
#include <cstdio>
#include <dlfcn.h>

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

// Makes the application about to be created draw on `display` as a desktop without a GPU
// does: X11 and OpenGL through Mesa's software rasteriser. False (with a message) when the
// display did not start. Call it before the application is made: it connects at once.
inline bool drawOnVirtualDisplay(const VirtualDisplay &display)
{
    if (display.name().isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return false;
    }
    qputenv("DISPLAY", display.name().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QSG_RHI_BACKEND", "opengl");
    qunsetenv("QT_QUICK_BACKEND");
    // Mesa unloads its driver when the window's context goes, before the leak check, with
    // two small records it keeps of the X connection; kept loaded, LeakSanitizer can name
    // where they come from (and the suppression for them applies).
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    return true;
}
