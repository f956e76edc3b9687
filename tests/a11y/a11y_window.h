#pragma once
// What the window tests of this area share: the program with every outside service
// refused at once, and main()'s order of things: an X server of the test's own, the
// accessibility bridge on and its bus up, then the application, which connects to both as
// it starts (the bridge asks the session bus for the accessibility bus).
#include <QGuiApplication>
#include <QTest>
#include <cstdio>
#include <cstdlib>

#include "app_locale.h"
#include "base/app_settings.h"
#include "http/http_client.h"
#include "virtual_display.h"

// The pages show what they show without content from outside; the tunnel service is the
// one on `tunnelSocket`. In en_US.
inline void refuseOutsideServices(const QString &tunnelSocket, QObject *clientOwner)
{
    const QString nowhere = QStringLiteral("https://127.0.0.1:9");
    auto &settings = AppSettings::instance();
    settings.set(AppSettings::Key::Locale, QStringLiteral("en_US"));
    settings.set(AppSettings::Key::TunnelSocket, tunnelSocket);
    settings.set(AppSettings::Key::Mirrors, QString());
    settings.set(AppSettings::Key::MailApi, nowhere);
    settings.set(AppSettings::Key::GeoipOrigin, nowhere);
    AppLocale::instance()->install();
    HttpClientConfig config;
    config.baseUrl = nowhere + u'/';
    HttpClient::setInstance(new HttpClient(std::move(config), clientOwner));
}

template <typename Test>
int runWithScreenReaderBus(int argc, char *argv[])
{
    VirtualDisplay display;
    if (!drawOnVirtualDisplay(display))
        return 1;
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    if (std::system("dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress "
                    ">/dev/null")
        != 0) {
        std::fprintf(stderr, "the accessibility bus did not start\n");
        return 1;
    }
    QGuiApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}
