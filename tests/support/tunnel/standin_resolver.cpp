/*
 * Runs a Python resolver through ip netns exec and talks to it through a file and its output. The
 * answer file carries the current address to the script, while m_output gathers what the script
 * prints: first the ready line, then the questions.
 */
#include "standin_resolver.h"

#include <QFile>
#include <QSaveFile>

StandinResolver::~StandinResolver()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QString StandinResolver::start(const QString &netns, const QString &address, const QString &name, const QString &answer)
{
    // Written before the launch, so the file exists when the script receives its path.
    if (!setAnswer(answer))
        return QStringLiteral("cannot write the resolver's answer file");
    m_process.start(QStringLiteral("ip"),
                    {QStringLiteral("netns"), QStringLiteral("exec"), netns, QStringLiteral("/usr/bin/python3"),
                     QStringLiteral(VELMORA_STANDIN_RESOLVER), address, name,
                     m_dir.filePath(QStringLiteral("answer"))});
    while (!m_output.contains("listening\n")) {
        if (!m_process.waitForReadyRead(10000))
            return QStringLiteral("the stand-in resolver did not start: %1")
                .arg(QString::fromLocal8Bit(m_process.readAllStandardError()));
        m_output += m_process.readAllStandardOutput();
    }
    return {};
}

bool StandinResolver::setAnswer(const QString &answer)
{
    // QSaveFile replaces the file in one step on commit, so a reader never meets a half-written
    // answer.
    QSaveFile file(m_dir.filePath(QStringLiteral("answer")));
    return file.open(QIODevice::WriteOnly) && file.write(answer.toLatin1() + '\n') > 0 && file.commit();
}

QByteArray StandinResolver::questions()
{
    m_output += m_process.readAllStandardOutput();
    // Skips the ready line, whose text and newline make 10 characters.
    return m_output.mid(m_output.indexOf("listening\n") + 10);
}
