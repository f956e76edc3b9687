#pragma once
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QCoroTask>

#include "controller.h"
#include "pager_controller.h"

// The central controller: one instance for the whole run, registered by the home frame
// and looked up by type everywhere else. It holds the state several pages share.
class HomeLogic : public Controller
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int tabIndex READ tabIndex WRITE setTabIndex NOTIFY tabIndexChanged)
    Q_PROPERTY(PagerController *pageController READ pageController CONSTANT)
    Q_PROPERTY(QString currentNode READ currentNode WRITE setCurrentNode NOTIFY currentNodeChanged)
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY tokenChanged)
    Q_PROPERTY(QString version READ version NOTIFY versionChanged)
    Q_PROPERTY(QString updateStatus READ updateStatus NOTIFY updateStatusChanged)

public:
    explicit HomeLogic(QObject *parent = nullptr);

    int tabIndex() const { return m_tabIndex; }
    void setTabIndex(int index);
    PagerController *pageController() const { return m_pageController; }
    QString currentNode() const { return m_currentNode; }
    void setCurrentNode(const QString &node);
    QString token() const { return m_token; }
    void setToken(const QString &token);
    QString version() const { return m_version; }
    QString updateStatus() const { return m_updateStatus; }

    // Shows tab n at once, without animation (the navigation bar and other pages use it).
    Q_INVOKABLE void switchTab(int index);

    // The start-up sequence, run once after the first frame.
    QCoro::Task<> initConfig();

signals:
    void tabIndexChanged();
    void currentNodeChanged();
    void tokenChanged();
    void versionChanged();
    void updateStatusChanged();
    // The start-up sequence has finished.
    void initialized();

protected:
    void onInit() override;
    void onReady() override;

private:
    int m_tabIndex = 0;
    PagerController *m_pageController;
    QString m_currentNode;
    QString m_token;
    QString m_version;
    QString m_updateStatus;
};
