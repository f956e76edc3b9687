/*
 * Shows messages one at a time, driven by two single-shot timers. showNext() sets the text and
 * starts the stay timer; its timeout, or dismiss(), leads to slideOut(), which starts the leave
 * timer. When that one ends, the text is cleared and the next message is taken.
 */
#include "snackbar_util.h"

#include <QJSEngine>

#include "base/app_instance.h"

void showSuccess(const QString &message)
{
    NoticeQueue::instance()->show(message);
}

NoticeQueue::NoticeQueue(QObject *parent)
    : QObject(parent)
{
    m_stayTimer.setSingleShot(true);
    m_leaveTimer.setSingleShot(true);
    connect(&m_stayTimer, &QTimer::timeout, this, &NoticeQueue::slideOut);
    connect(&m_leaveTimer, &QTimer::timeout, this, [this] {
        // Cleared only now: the view keeps its words while sliding out, and a show() meanwhile
        // queues its message.
        m_text.clear();
        emit textChanged();
        showNext();
    });
}

NoticeQueue *NoticeQueue::instance()
{
    return appInstance<NoticeQueue>();
}

NoticeQueue *NoticeQueue::create(QQmlEngine *, QJSEngine *)
{
    return sharedWithQml(instance());
}

void NoticeQueue::setDurations(int slideMilliseconds, int displayMilliseconds)
{
    m_slideMilliseconds = slideMilliseconds;
    m_displayMilliseconds = displayMilliseconds;
}

void NoticeQueue::show(const QString &message)
{
    m_pending.append(message);
    if (!isOnScreen())
        showNext();
}

void NoticeQueue::dismiss()
{
    // During the exit m_shown is already false, so a second dismissal does not restart the leave
    // timer.
    if (m_shown)
        slideOut();
}

void NoticeQueue::showNext()
{
    if (m_pending.isEmpty())
        return;
    // An empty message would look like "nothing on screen"; show it as a blank instead.
    m_text = m_pending.takeFirst();
    if (m_text.isEmpty())
        m_text = QStringLiteral(" ");
    emit textChanged();
    setShown(true);
    m_stayTimer.start(m_slideMilliseconds + m_displayMilliseconds);
}

void NoticeQueue::slideOut()
{
    m_stayTimer.stop();
    setShown(false);
    m_leaveTimer.start(m_slideMilliseconds);
}

void NoticeQueue::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged();
}
