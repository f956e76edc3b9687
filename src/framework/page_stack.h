#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "controller_registry.h"

class NoticeQueue;
class QQmlEngine;
class QJSEngine;

// The stack of pages. It holds what is on the stack (the page kinds, named by their QML
// type, and their arguments); the window's view follows its pushed and popped signals.
// The first page pushed is the start page: it stays for the whole run and refuses back.
class PageStack : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Pages)
    QML_SINGLETON
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
    Q_PROPERTY(QString top READ top NOTIFY depthChanged)

public:
    explicit PageStack(ControllerRegistry *registry, NoticeQueue *notices, QObject *parent = nullptr);
    explicit PageStack(QObject *parent);  // no default: QML would build its own instance
    static PageStack *instance();
    static PageStack *create(QQmlEngine *, QJSEngine *);

    int depth() const { return int(m_entries.size()); }
    QString top() const { return m_entries.isEmpty() ? QString() : m_entries.last().kind; }

    // Pushes a page of the given kind; a kind equal to the top's is ignored (false).
    // The view builds the page while the signal "pushed" is delivered, so controllers
    // the page registers then belong to it and receive the argument.
    Q_INVOKABLE bool push(const QString &kind, const QVariant &argument = {});

    // The back request: closes the notice on screen if there is one, else pops the top
    // page; the start page refuses and reports it with popRefused.
    Q_INVOKABLE void back();

    // A page closing itself (after a sign-in, from its own link): pops the top page when it
    // is of this kind. Unlike back(), a notice on screen stays and does not stop it.
    Q_INVOKABLE bool close(const QString &kind);

    // The view could not build the page just pushed: takes its entry off again, without
    // the back request's notice handling; push() then reports false.
    Q_INVOKABLE void discardTop(const QString &kind);

signals:
    void pushed(const QString &kind, const QVariant &argument);
    void popped();
    void popRefused();
    void depthChanged();

private:
    void removeTop();

    struct Entry {
        QString kind;
        QVariant argument;
        ControllerRegistry::ScopeId scope;
    };
    ControllerRegistry *m_registry;
    QPointer<NoticeQueue> m_notices;  // guarded: a queue made anew (tests) must not leave it dangling
    QList<Entry> m_entries;
    ControllerRegistry::ScopeId m_lastScope = ControllerRegistry::processScope;
};
