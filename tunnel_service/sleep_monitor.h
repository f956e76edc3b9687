#pragma once

#include <QObject>
#include <QString>

// Tells when the machine wakes from suspend or hibernation: logind's PrepareForSleep(false)
// on the system bus. Without a system bus or logind the service works on without it.
class SleepMonitor : public QObject
{
    Q_OBJECT
public:
    explicit SleepMonitor(QObject *parent = nullptr);

    // Empty once following logind; otherwise why not.
    QString error() const { return m_error; }

signals:
    void resumed();

private slots:
    void onPrepareForSleep(bool goingToSleep);

private:
    QString m_error;
};
