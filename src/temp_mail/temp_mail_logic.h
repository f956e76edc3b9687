#pragma once
#include <QCoroTask>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "controller.h"

class Ticker;

// The temporary mailbox: a throw-away address (a name and one of the service's domains)
// at the mailbox web service, polled every five seconds while receiving is on.
//
// The poll clock: while receiving, a 50 ms ticker adds 0.01 to pollProgress; the tick that
// takes it to 1 or more sends getMessages and stops the ticker, and the poll's answer (or
// failure) puts pollProgress back to 0 and starts the ticker again. So the first poll goes
// out five seconds after the start, each later one five seconds after the previous answer,
// at most one is in flight, and no ticker runs while receiving is off or while the window
// is out of sight (WindowActivity).
class TempMailLogic : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList domainList READ domainList NOTIFY domainListChanged)
    // Message summaries as the service sent them: {id, from, subject, date}.
    Q_PROPERTY(QVariantList messageList READ messageList NOTIFY messageListChanged)
    Q_PROPERTY(QString usernameInput READ usernameInput WRITE setUsernameInput NOTIFY usernameInputChanged)
    Q_PROPERTY(QString selectedDomain READ selectedDomain NOTIFY selectedDomainChanged)
    Q_PROPERTY(bool receiving READ receiving NOTIFY receivingChanged)
    Q_PROPERTY(double pollProgress READ pollProgress NOTIFY pollProgressChanged)
    // The name field's filter: one character's class.
    Q_PROPERTY(QString usernameFilter READ usernameFilter CONSTANT)

public:
    static constexpr int nameLength = 12;

    explicit TempMailLogic(QObject *parent = nullptr);

    QStringList domainList() const { return m_domainList; }
    QVariantList messageList() const { return m_messageList; }
    QString usernameInput() const { return m_usernameInput; }
    void setUsernameInput(const QString &name);
    QString selectedDomain() const { return m_selectedDomain; }
    bool receiving() const { return m_receiving; }
    double pollProgress() const { return m_pollProgress; }
    QString usernameFilter() const { return QStringLiteral("[a-z0-9]"); }
    bool isTicking() const;

    // `length` characters drawn uniformly from a–z and 0–9 (OpenSSL's generator).
    static QString randomName(int length = nameLength);

    // A fresh random name; the stored one unless `reset` (a generated name is stored).
    Q_INVOKABLE void initUsername(bool reset = false);
    Q_INVOKABLE void getDomainList();
    Q_INVOKABLE void getMessages();
    Q_INVOKABLE void startListen();
    Q_INVOKABLE void stopListen();
    // Sets and stores the domain.
    Q_INVOKABLE void chooseDomain(const QString &domain);
    // The text the domain picker shows for a domain.
    Q_INVOKABLE QString getDropDownMenuItem(const QString &domain) const { return domain; }
    // Puts name@domain on the clipboard.
    Q_INVOKABLE void copyAddress();
    // Stops receiving and opens the message (by its id) in the mail detail page.
    Q_INVOKABLE void openMessage(int id);

signals:
    void domainListChanged();
    void messageListChanged();
    void usernameInputChanged();
    void selectedDomainChanged();
    void receivingChanged();
    void pollProgressChanged();

protected:
    void onReady() override;
    void onClose() override;

private:
    QCoro::Task<> prepare();
    void tick();
    void pollEnded();
    void setReceiving(bool receiving);
    // Starts the poll clock when receiving, open and in sight.
    void resumeClock();
    void followWindow();
    void setPollProgress(double progress);
    void setSelectedDomain(const QString &domain);

    Ticker *m_ticker;
    QStringList m_domainList;
    QVariantList m_messageList;
    QString m_usernameInput;
    QString m_selectedDomain;
    bool m_receiving = false;
    double m_pollProgress = 0.0;
    bool m_pollInFlight = false;
    bool m_closed = false;
};
