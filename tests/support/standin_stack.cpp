#include "standin_stack.h"

#include <QFile>
#include <QProcess>

namespace {
// Runs a script of standins/ with the build's programs; returns its exit code (-1 when it
// did not end normally within a minute) and its standard error in *errors.
int runScript(const QString &name, const QStringList &arguments, QString *errors)
{
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMORA_BUILD_DIR"), QStringLiteral(VELMORA_BUILD_DIR));
    script.setProcessEnvironment(environment);
    script.start(QStringLiteral(VELMORA_STANDINS_DIR "/") + name, arguments);
    const bool finished = script.waitForFinished(60000);
    if (errors)
        *errors = QString::fromLocal8Bit(script.readAllStandardError());
    if (!finished)
        return -1;
    return script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
}
}  // namespace

StandinStack::~StandinStack()
{
    if (m_started)
        runScript(QStringLiteral("stop"), {m_runtime.path()}, nullptr);
}

QString StandinStack::start(const QStringList &extraArguments)
{
    if (!m_runtime.isValid())
        return QStringLiteral("no runtime folder");
    QString errors;
    m_started = true;  // stop what did start, even when a part failed
    const int code = runScript(QStringLiteral("start"), QStringList{m_runtime.path()} + extraArguments, &errors);
    m_environment = readEnvironmentFile(m_runtime.filePath(QStringLiteral("standins.env")));
    if (code != 0)
        return QStringLiteral("standins/start failed (%1): %2").arg(code).arg(errors);
    return {};
}

QHash<QString, QString> StandinStack::readEnvironmentFile(const QString &path)
{
    QHash<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return values;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            values.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)).remove(u'\''));
    }
    return values;
}
