#pragma once

#include <QJsonObject>
#include <QObject>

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

    // Takes the lock, or hands request to the copy that holds it.
    virtual Outcome claim(const QJsonObject &request) = 0;
    // Where later starts reach the running copy, for messages.
    virtual QString address() const = 0;

    // The largest request a later start may hand over.
    static constexpr qsizetype maxRequestSize = 64 * 1024;

    // This platform's lock, in the user's usual place.
    static SingleInstance *create(QObject *parent);

signals:
    // A later start asked this copy to show itself; request is what it handed over.
    void requested(const QJsonObject &request);
};
