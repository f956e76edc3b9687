// The reference for start-up, memory and idle CPU: the smallest Qt Quick program, one
// window with one text, built with the same Qt, compiler and flags as the program.
// With --pulse the window shows only a disc with a pulsing ring behind it: the reference
// for idle CPU while connected. With --controls its text sits in a Quick Controls
// StackView, as the program's pages do.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    const QStringList arguments = QCoreApplication::arguments();
    const QString page = arguments.contains(QStringLiteral("--pulse")) ? QStringLiteral("Pulse")
        : arguments.contains(QStringLiteral("--controls"))             ? QStringLiteral("Controls")
                                                                       : QStringLiteral("Main");
    engine.load(QUrl(QStringLiteral("qrc:/BenchMinimal/%1.qml").arg(page)));
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
