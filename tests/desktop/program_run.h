#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <signal.h>

// The program as a user starts it, in a home of its own (data, configuration, cache). The
// runtime folder and the session bus are the test's unless the environment given says
// otherwise. Nothing outside is reached: no tunnel service unless one is named, and the
// mirrors and the account host refuse at once. Killed when destroyed.
class ProgramRun
{
public:
    explicit ProgramRun(const QStringList &arguments, const QString &platform = QStringLiteral("minimal"),
                        const QProcessEnvironment &extra = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        environment.insert(QStringLiteral("VELMORA_LOCALE"), QStringLiteral("en_US"));
        environment.insert(QStringLiteral("VELMORA_TUNNEL_SOCKET"), m_home.filePath(QStringLiteral("none.sock")));
        environment.insert(QStringLiteral("VELMORA_MIRRORS"), QStringLiteral("https://127.0.0.1:9/"));
        environment.insert(QStringLiteral("VELMORA_ACCOUNT_HOST"), QStringLiteral("https://127.0.0.1:9"));
        environment.insert(extra);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(VELMORA_PROGRAM_PATH), arguments);
    }
    ~ProgramRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool finished(int timeoutMs = 15000) { return m_process.waitForFinished(timeoutMs); }
    int exitCode() const { return m_process.exitCode(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }
    void kill()
    {
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished();
    }
    // Everything the program wrote so far (its debug log goes to standard error too).
    QByteArray output()
    {
        m_output += m_process.readAll();
        return m_output;
    }

private:
    QTemporaryDir m_home;
    QProcess m_process;
    QByteArray m_output;
};
