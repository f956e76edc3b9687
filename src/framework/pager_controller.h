#pragma once
#include <QObject>
#include <QtQml/qqmlregistration.h>

// Moves a pager of pages; the pager shows the page currentPage names.
class PagerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a controller")
    Q_PROPERTY(int currentPage READ currentPage NOTIFY currentPageChanged)

public:
    explicit PagerController(int initialPage = 0, QObject *parent = nullptr);

    int currentPage() const { return m_currentPage; }
    // Shows the page at once, without animation.
    Q_INVOKABLE void jumpToPage(int page);

signals:
    void currentPageChanged();

private:
    int m_currentPage;
};
