#pragma once
#include <QObject>
#include <QStringList>

#include "snackbar_util.h"

// Every notice the program shows, in the order shown, however briefly it stays.
class NoticeRecorder : public QObject
{
public:
    QStringList shown;

    NoticeRecorder()
    {
        connect(NoticeQueue::instance(), &NoticeQueue::textChanged, this, [this] {
            const QString text = NoticeQueue::instance()->text();
            if (!text.isEmpty())
                shown << text;
        });
    }
};
