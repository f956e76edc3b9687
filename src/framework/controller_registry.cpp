/*
 * Keeps one controller per class name and drives its lifecycle. put() stamps a newcomer with the
 * scope and argument that beginScope() set, frameRendered() later gives it its ready step, and
 * releaseScope() closes what the scope registered.
 */
#include "controller_registry.h"

#include <QJSEngine>

#include "base/app_instance.h"

ControllerRegistry::ControllerRegistry(QObject *parent)
    : QObject(parent)
{
}

ControllerRegistry *ControllerRegistry::instance()
{
    return appInstance<ControllerRegistry>();
}

ControllerRegistry *ControllerRegistry::create(QQmlEngine *, QJSEngine *)
{
    return sharedWithQml(instance());
}

Controller *ControllerRegistry::put(Controller *controller)
{
    if (!controller)
        return nullptr;
    const QString type = QString::fromLatin1(controller->metaObject()->className());
    const auto existing = m_entries.constFind(type);
    // An entry whose controller was destroyed elsewhere holds a null pointer and is replaced
    // below. Putting the same controller twice returns it without a second onInit().
    if (existing != m_entries.cend() && existing->controller) {
        if (existing->controller != controller)
            controller->deleteLater();
        return existing->controller;
    }
    controller->setParent(this);
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    controller->m_argument = m_currentArgument;
    // Entered before onInit() runs, so that find() and put() called from there already meet this
    // controller.
    m_entries.insert(type, Entry{controller, m_currentScope});
    controller->onInit();
    m_awaitingReady.append(controller);
    return controller;
}

Controller *ControllerRegistry::find(const QString &typeName) const
{
    return m_entries.value(typeName).controller;
}

void ControllerRegistry::beginScope(ScopeId scope, const QVariant &argument)
{
    m_currentScope = scope;
    m_currentArgument = argument;
}

void ControllerRegistry::endScope()
{
    m_currentScope = processScope;
    m_currentArgument = {};
}

void ControllerRegistry::releaseScope(ScopeId scope)
{
    if (scope == processScope)
        return;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->scope != scope) {
            ++it;
            continue;
        }
        QPointer<Controller> controller = it->controller;
        // The entry goes first: during onClose(), find() no longer returns this controller.
        it = m_entries.erase(it);
        if (controller) {
            // A controller closed before its first frame gets onClose() without onReady().
            m_awaitingReady.removeAll(controller);
            controller->onClose();
            controller->deleteLater();
        }
    }
}

void ControllerRegistry::frameRendered()
{
    // Ready steps may register further controllers; those wait for the next frame.
    const auto ready = std::exchange(m_awaitingReady, {});
    for (const auto &controller : ready)
        if (controller)
            controller->onReady();
}
