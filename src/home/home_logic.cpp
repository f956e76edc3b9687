#include "home_logic.h"

#include <QCoreApplication>

#include "page_stack.h"
#include "preference_keys.h"
#include "preference_store.h"
#include "snackbar_util.h"
#include "verification_channel.h"

HomeLogic::HomeLogic(QObject *parent)
    : Controller(parent)
    , m_pageController(new PagerController(0, this))
{
    // The pager's visible page is the tab.
    connect(m_pageController, &PagerController::currentPageChanged, this,
            [this] { setTabIndex(m_pageController->currentPage()); });
}

void HomeLogic::onInit()
{
    // The home frame refuses back: each refused request sends the window to the background.
    connect(PageStack::instance(), &PageStack::popRefused, this, [] { VerifyChannel::moveTaskToBack(); });
}

void HomeLogic::onReady()
{
    initConfig();
}

QCoro::Task<> HomeLogic::initConfig()
{
    auto *store = PreferenceStore::instance();
    connect(store, &PreferenceStore::keystoreUnavailable, this, [] {
        showSuccess(QStringLiteral("No secure storage is available: your sign-in and keys are kept for this session only"));
    });
    co_await store->open();
    setToken(store->readText(PrefKey::token));
    m_version = QCoreApplication::applicationVersion();
    emit versionChanged();
    emit initialized();
}

void HomeLogic::switchTab(int index)
{
    m_pageController->jumpToPage(index);
    setTabIndex(index);
}

void HomeLogic::setTabIndex(int index)
{
    if (index == m_tabIndex)
        return;
    m_tabIndex = index;
    emit tabIndexChanged();
}

void HomeLogic::setCurrentNode(const QString &node)
{
    if (node == m_currentNode)
        return;
    m_currentNode = node;
    emit currentNodeChanged();
}

void HomeLogic::setToken(const QString &token)
{
    if (token == m_token)
        return;
    m_token = token;
    emit tokenChanged();
}
