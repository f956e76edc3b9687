#pragma once
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Shows a notice at the top of the window: it slides in, stays, and slides out. Notices
// raised while one is on screen wait their turn, in the order raised.
void showSuccess(const QString &message);

class NoticeQueue : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Notices)
    QML_SINGLETON
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    // True while the notice is in or moving in; the view slides to match.
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)
    Q_PROPERTY(int slideMilliseconds READ slideMilliseconds CONSTANT)

public:
    static constexpr int defaultSlideMilliseconds = 1000;
    static constexpr int defaultDisplayMilliseconds = 3000;

    explicit NoticeQueue(QObject *parent);  // no default: QML would build its own instance
    static NoticeQueue *instance();
    static NoticeQueue *create(QQmlEngine *, QJSEngine *);

    QString text() const { return m_text; }
    bool isShown() const { return m_shown; }
    // On screen from the start of its entry to the end of its exit.
    bool isOnScreen() const { return !m_text.isEmpty(); }
    int slideMilliseconds() const { return m_slideMilliseconds; }
    int pendingCount() const { return int(m_pending.size()); }

    void setDurations(int slideMilliseconds, int displayMilliseconds);

    Q_INVOKABLE void show(const QString &message);
    // Sends the notice on screen away early (a swipe, or a back request).
    Q_INVOKABLE void dismiss();

signals:
    void textChanged();
    void shownChanged();

private:
    void showNext();
    void slideOut();
    void setShown(bool shown);

    QStringList m_pending;
    QString m_text;
    bool m_shown = false;
    int m_slideMilliseconds = defaultSlideMilliseconds;
    int m_displayMilliseconds = defaultDisplayMilliseconds;
    QTimer m_stayTimer;   // slide in + display
    QTimer m_leaveTimer;  // slide out
};
