#pragma once
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The controller of one page: it holds the page's state as properties and does its work.
// Its lifecycle steps run in this order: onInit when it is registered, onReady after the
// first frame in which it was registered (with the page's argument, if any, available),
// onClose when its page leaves the page stack.
class Controller : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Controllers are declared by their pages")
    Q_PROPERTY(QVariant argument READ argument CONSTANT)

public:
    explicit Controller(QObject *parent = nullptr);

    // The value the page was pushed with; invalid when it was pushed without one.
    QVariant argument() const { return m_argument; }

protected:
    virtual void onInit() {}
    virtual void onReady() {}
    virtual void onClose() {}

private:
    friend class ControllerRegistry;
    QVariant m_argument;
};
