// The reference for start-up, memory and idle CPU: the smallest Qt Quick program, one
// window with one text, built with the same Qt, compiler and flags as the program.
// With --pulse the window shows only a disc with a pulsing ring behind it: the reference
// for idle CPU while connected.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    const bool pulse = QCoreApplication::arguments().contains(QStringLiteral("--pulse"));
    engine.load(QUrl(pulse ? QStringLiteral("qrc:/BenchMinimal/Pulse.qml") : QStringLiteral("qrc:/BenchMinimal/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
