/*
 * Takes over Qt's message output for the whole process: each message is formatted, escaped to a
 * single line, kept in a short in-memory history and written to standard error. The history is
 * shared between threads under a mutex, as messages may come from more than one.
 */
#include "log_output.h"

#include <QMutex>
#include <QtGlobal>
#include <cstdio>
#include <deque>

QString escapedForLog(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    // The backslash is escaped too, so a typed \n stays distinct from a real newline. Control
    // characters up to 0xff get two hex digits, such as \x1b, and the Unicode line separators
    // four, such as \x2028.
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (code == u'\n')
            escaped += QStringLiteral("\\n");
        else if (code == u'\r')
            escaped += QStringLiteral("\\r");
        else if (code == u'\t')
            escaped += QStringLiteral("\\t");
        else if (code < 0x20 || code == 0x7f || (code >= 0x80 && code < 0xa0) || code == 0x2028 || code == 0x2029)
            escaped += QStringLiteral("\\x%1").arg(uint(code), code > 0xff ? 4 : 2, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}

namespace {

QMutex recentMutex;
std::deque<QString> recent;  // guarded by recentMutex
// A line longer than this is kept shortened: the diagnostics reply stays small.
constexpr qsizetype recentLineLimit = 1000;

void remember(const QString &line)
{
    QMutexLocker lock(&recentMutex);
    // Cut after escaping, so the limit counts the characters that are really kept.
    recent.push_back(line.left(recentLineLimit));
    if (recent.size() > size_t(recentLogLimit))
        recent.pop_front();
}

void writeEscaped(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString escaped = escapedForLog(qFormatLogMessage(type, context, message));
    remember(escaped);
    // The newline goes out in the same fwrite as the text, so lines from two threads do not get
    // mixed.
    const QByteArray line = escaped.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    // Flushed for each message, so that the last one is out before the abort below.
    std::fflush(stderr);
    if (type == QtFatalMsg)
        std::abort();
}

}  // namespace

void installLogOutput()
{
    qInstallMessageHandler(writeEscaped);
}

QStringList recentLogLines()
{
    QMutexLocker lock(&recentMutex);
    return QStringList(recent.begin(), recent.end());
}
