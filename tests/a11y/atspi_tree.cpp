/*
 * Reads this process's own accessibility tree and events through a separate reader program, which
 * prints one JSON object per line. The reader gets its answers from this process's event loop, so
 * the waits for its output go through QTest::qWaitFor, which keeps that loop running; a blocking
 * wait would leave both sides waiting for each other.
 */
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
    // A reader that crashed or returned a nonzero code yields no nodes, only its error output.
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

// The result has the form of the keys in BusTree::nodes, so a control can be looked up there: id
// 2147483649 gives "/org/a11y/atspi/accessible/2147483649".
QString busPath(QAccessibleInterface *control)
{
    return QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(control));
}

BusEventListener::~BusEventListener()
{
    if (m_reader.state() != QProcess::NotRunning) {
        m_reader.kill();
        m_reader.waitForFinished();
    }
}

QString BusEventListener::start(const QStringList &kinds)
{
    m_reader.start(QStringLiteral(VELMORA_ATSPI_TREE),
                   QStringList{QStringLiteral("--events"), QString::number(QCoreApplication::applicationPid()),
                               QStringLiteral("60")}
                       + kinds);
    // The reader asks this process over the bus before it says it listens: the event loop
    // must answer meanwhile.
    if (!QTest::qWaitFor(
            [&] {
                readLines();
                return m_listening || m_reader.state() == QProcess::NotRunning;
            },
            30000))
        return QStringLiteral("the listener did not start within 30 s");
    // The wait also ends when the reader exits, so the flag, not the end of the wait, tells
    // whether it ever listened.
    if (!m_listening)
        return QStringLiteral("the listener stopped: ") + QString::fromUtf8(m_reader.readAllStandardError());
    return {};
}

bool BusEventListener::waitFor(const std::function<bool(const BusEvent &)> &accept, int timeoutMs)
{
    // Starts at the first event heard since start(), so one that came before this call still
    // counts. Kept across polls, it shows each event to the predicate once per call.
    qsizetype looked = 0;
    const bool came = QTest::qWaitFor(
        [&] {
            readLines();
            for (; looked < m_heard.size(); ++looked)
                if (accept(m_heard.at(looked)))
                    return true;
            return false;
        },
        timeoutMs);
    if (!came) {
        QStringList seen;
        for (const BusEvent &event : std::as_const(m_heard))
            seen << event.type + u' ' + event.role + QStringLiteral(" \"") + event.name + u'"';
        qWarning("heard on the bus: %s", qPrintable(seen.join(QStringLiteral("; "))));
    }
    return came;
}

void BusEventListener::readLines()
{
    // Takes complete lines only: a half-arrived one stays buffered until a later poll, so its JSON
    // is never parsed in pieces.
    while (m_reader.canReadLine()) {
        const QJsonObject line = QJsonDocument::fromJson(m_reader.readLine()).object();
        // The reader's ready message sets the flag and is not recorded as an event.
        if (line.value(u"listening").toBool()) {
            m_listening = true;
            continue;
        }
        m_heard.append({line.value(u"type").toString(), line.value(u"detail").toInt(), line.value(u"role").toString(),
                        line.value(u"name").toString()});
    }
}
