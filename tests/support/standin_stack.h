#pragma once
#include <QHash>
#include <QString>
#include <QTemporaryDir>

// The local stand-in stack as scripts/run starts it (standins/start), for one test: started
// in a private runtime folder, stopped (standins/stop) when this object goes. Its
// environment file's values (VELMORA_* for the program, STANDIN_* for scripts) are read
// once it has started.
class StandinStack
{
public:
    StandinStack() = default;
    ~StandinStack();
    StandinStack(const StandinStack &) = delete;
    StandinStack &operator=(const StandinStack &) = delete;

    // Returns an error text, or an empty one when every stand-in is up. extraArguments go to
    // standins/start (--client-netns NS, --without-peer).
    QString start(const QStringList &extraArguments = {});
    QString value(const QString &name) const { return m_environment.value(name); }
    const QHash<QString, QString> &environment() const { return m_environment; }
    QString runtimeFolder() const { return m_runtime.path(); }

    // NAME='value' lines, as a shell reads them when no value holds a single quote.
    static QHash<QString, QString> readEnvironmentFile(const QString &path);

private:
    QTemporaryDir m_runtime;
    bool m_started = false;
    QHash<QString, QString> m_environment;
};
