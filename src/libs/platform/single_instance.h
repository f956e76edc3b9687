#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <functional>

// One running copy of the program per user. Two copies would race on the preference store
// and on the tunnel, so a later start hands its request (show the window, open a page) to
// the running copy and exits.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        running,     // this copy holds the lock and answers later starts
        handedOver,  // another copy runs and took the request: exit
        failed,      // another copy holds the lock but did not take the request
        unguarded,   // no lock can be made here: runs alone, unchecked
    };

    using QObject::QObject;

    // What became of a command handed to the running copy (the command line's way in).
    struct Answer {
        enum class Kind {
            noCopy,    // no copy runs: the command line does the work itself
            answered,  // the running copy did it; reply says how it went
            failed,    // a copy runs but did not answer (or is not this user's)
        };
        Kind kind = Kind::noCopy;
        QJsonObject reply;
    };
    // Does a command's work in the running copy; its reply goes back to the command line.
    using CommandHandler = std::function<QCoro::Task<QJsonObject>(QJsonObject)>;

    // Takes the lock, or hands request to the copy that holds it.
    virtual Outcome claim(const QJsonObject &request) = 0;
    // Hands a command to the running copy and waits at most timeoutMs for its reply; takes
    // no lock, so a command line never stands in the way of the window.
    virtual Answer ask(const QJsonObject &command, int timeoutMs) = 0;
    // From now on requests that carry a "command" are answered by handler.
    void setCommandHandler(CommandHandler handler) { m_commandHandler = std::move(handler); }
    // Where later starts reach the running copy, for messages.
    virtual QString address() const = 0;

    // The largest request a later start may hand over.
    static constexpr qsizetype maxRequestSize = 64 * 1024;

    // This platform's lock, in the user's usual place.
    static SingleInstance *create(QObject *parent);

signals:
    // A later start asked this copy to show itself; request is what it handed over.
    void requested(const QJsonObject &request);

protected:
    CommandHandler m_commandHandler;
};
