#pragma once
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The one shared loading indicator. Requests show it and answers hide it; it has no mask,
// so the page under it stays usable.
class LoadingIndicator : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Loading)
    QML_SINGLETON
    Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)

public:
    explicit LoadingIndicator(QObject *parent);  // no default: QML would build its own instance
    static LoadingIndicator *instance();
    static LoadingIndicator *create(QQmlEngine *, QJSEngine *);

    bool isVisible() const { return m_visible; }
    Q_INVOKABLE void show();
    Q_INVOKABLE void hide();

signals:
    void visibleChanged();

private:
    void setVisible(bool visible);
    bool m_visible = false;
};
