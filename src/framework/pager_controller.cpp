/*
 * Stores the current page index and announces changes; the index is taken as given.
 */
#include "pager_controller.h"

PagerController::PagerController(int initialPage, QObject *parent)
    : QObject(parent)
    , m_currentPage(initialPage)
{
}

void PagerController::jumpToPage(int page)
{
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    emit currentPageChanged();
}
