#pragma once
#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class VpnConnection;

// "Check for leaks" on the VPN page: runs the leak check with the window's connection and
// holds what it found in the user's language (the verdict, the findings, what to do).
// Declared by the page; the work is LeakCheck's.
class LeakCheckLogic : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ isRunning NOTIFY changed)
    // "", "clean", "leak", "unsure" or "failed": the last check's verdict.
    Q_PROPERTY(QString verdict READ verdict NOTIFY changed)
    // The verdict's sentence, and the findings and advice below it, translated.
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    Q_PROPERTY(QStringList details READ details NOTIFY changed)

public:
    explicit LeakCheckLogic(QObject *parent = nullptr);

    bool isRunning() const { return m_running; }
    QString verdict() const { return m_verdict; }
    QString headline() const { return m_headline; }
    QStringList details() const { return m_details; }

    Q_INVOKABLE void check();

signals:
    void changed();

private:
    QCoro::Task<> run();

    bool m_running = false;
    QString m_verdict;
    QString m_headline;
    QStringList m_details;
};
