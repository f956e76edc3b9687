/*
 * Keeps the list of open pages and ties each to a controller scope. push() opens the scope around
 * the pushed signal, in which the view builds the page; removeTop() releases it when the page
 * goes.
 */
#include "page_stack.h"

#include <QJSEngine>
#include <QRegularExpression>

#include "base/app_instance.h"
#include "base/debug_log.h"
#include "snackbar_util.h"

PageStack::PageStack(ControllerRegistry *registry, NoticeQueue *notices, QObject *parent)
    : QObject(parent)
    , m_registry(registry)
    , m_notices(notices)
{
}

PageStack::PageStack(QObject *parent)
    : PageStack(ControllerRegistry::instance(), NoticeQueue::instance(), parent)
{
}

PageStack *PageStack::instance()
{
    return appInstance<PageStack>();
}

PageStack *PageStack::create(QQmlEngine *, QJSEngine *)
{
    return sharedWithQml(instance());
}

bool PageStack::push(const QString &kind, const QVariant &argument)
{
    // The kind becomes part of the QML text that builds the page: only a type name passes.
    static const QRegularExpression typeName(QStringLiteral("^[A-Z][A-Za-z0-9_]*$"));
    if (!typeName.match(kind).hasMatch()) {
        debugLog(QStringLiteral("refused to push a page of kind ") + kind);
        return false;
    }
    // The argument is not compared: the same kind with another argument is refused too.
    if (!m_entries.isEmpty() && m_entries.last().kind == kind)
        return false;

    // The start page's controllers live for the whole run.
    const auto scope = m_entries.isEmpty() ? ControllerRegistry::processScope : ++m_lastScope;
    // Entered before the signal, so that discardTop(), called while it is delivered, finds the
    // entry to remove.
    m_entries.append(Entry{kind, argument, scope});
    m_registry->beginScope(scope, argument);
    emit pushed(kind, argument);
    m_registry->endScope();
    emit depthChanged();
    return !m_entries.isEmpty() && m_entries.last().scope == scope;  // not discarded by the view
}

void PageStack::discardTop(const QString &kind)
{
    if (m_entries.isEmpty() || m_entries.last().kind != kind)
        return;
    debugLog(QStringLiteral("no page ") + kind + QStringLiteral(" in this build"));
    removeTop();
}

void PageStack::removeTop()
{
    // Callers make sure that the stack is not empty, as takeLast() requires.
    const Entry entry = m_entries.takeLast();
    m_registry->releaseScope(entry.scope);
    emit depthChanged();
}

bool PageStack::close(const QString &kind)
{
    if (m_entries.size() <= 1 || m_entries.last().kind != kind)
        return false;
    // The view hears of the pop while the entry is still on the stack; the page's controllers are
    // closed after that.
    emit popped();
    removeTop();
    return true;
}

void PageStack::back()
{
    if (m_notices && m_notices->isOnScreen()) {
        m_notices->dismiss();
        return;
    }
    if (m_entries.size() <= 1) {
        emit popRefused();
        return;
    }
    emit popped();
    removeTop();
}
