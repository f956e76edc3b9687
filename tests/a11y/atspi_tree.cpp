#include "atspi_tree.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QVariant>

BusTree readBusTree()
{
    QProcess reader;
    reader.start(QStringLiteral(VELMORA_ATSPI_TREE), {QString::number(QCoreApplication::applicationPid())});
    // Not waitForFinished: the reader asks this process over the bus, which answers from
    // its event loop.
    if (!QTest::qWaitFor([&] { return reader.state() == QProcess::NotRunning; }, 60000)) {
        reader.kill();
        reader.waitForFinished();
        return {{}, QStringLiteral("the tree was not read within a minute")};
    }
    BusTree tree;
    if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
        tree.error = QString::fromUtf8(reader.readAllStandardError());
        return tree;
    }
    const QList<QByteArray> lines = reader.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        const QJsonObject node = QJsonDocument::fromJson(line).object();
        tree.nodes.insert(node.value(u"path").toString(),
                          {node.value(u"role").toString(), node.value(u"name").toString(),
                           node.value(u"description").toString(), node.value(u"states").toVariant().toStringList()});
    }
    return tree;
}

QString busPath(QAccessibleInterface *control)
{
    return QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(control));
}
