// The reference for start-up, memory and idle CPU: the smallest Qt Quick program, one
// window with one text, built with the same Qt, compiler and flags as the program.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/BenchMinimal/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}
