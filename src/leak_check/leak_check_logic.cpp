/*
 * Runs one leak check at a time for its page and turns the result's sentences into translated
 * text, emitting changed when a check starts and again when it ends.
 */
#include "leak_check_logic.h"

#include <QPointer>

#include "app_services.h"
#include "leak_check.h"
#include "messages.h"

LeakCheckLogic::LeakCheckLogic(QObject *parent)
    : QObject(parent)
{
}

void LeakCheckLogic::check()
{
    if (!m_running)
        run();
}

QCoro::Task<> LeakCheckLogic::run()
{
    AppServices *services = AppServices::current();
    // Returns before m_running is set, so a later check() can still start.
    if (!services)
        co_return;
    // The object can be destroyed while the check is awaited; its members may be touched
    // afterwards only if this pointer still holds.
    const QPointer<LeakCheckLogic> alive(this);
    m_running = true;
    m_headline = translated(QStringLiteral("leak_check_running"));
    m_details.clear();
    emit changed();
    auto checking = LeakCheck::run(services->vpn());
    const LeakCheckResult result = co_await std::move(checking);
    if (!alive)
        co_return;  // the page went meanwhile
    m_running = false;
    m_verdict = LeakCheckResult::answerName(result.overall());
    const QList<LeakCheckResult::Sentence> said = result.sentences();
    m_headline = said.isEmpty() ? QString() : translated(said.first().key, said.first().detail);
    m_details.clear();
    // Starts at 1 because sentence 0 became the headline.
    for (qsizetype i = 1; i < said.size(); ++i)
        m_details << translated(said[i].key, said[i].detail);
    emit changed();
}
