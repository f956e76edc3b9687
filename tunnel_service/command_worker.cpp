#include "command_worker.h"

CommandWorker::CommandWorker()
    : m_inThread(new QObject)
{
    m_thread.setObjectName(QStringLiteral("commands"));
    m_inThread->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_inThread, &QObject::deleteLater);
    m_thread.start();
}

CommandWorker::~CommandWorker()
{
    waitForIdle();
    m_thread.quit();
    m_thread.wait();
}

void CommandWorker::post(std::function<void()> job)
{
    QMetaObject::invokeMethod(m_inThread, std::move(job), Qt::QueuedConnection);
}

void CommandWorker::waitForIdle()
{
    // Posted events are handled in order: once this one ran, every job before it has.
    QMetaObject::invokeMethod(
        m_inThread, [] {}, Qt::BlockingQueuedConnection);
}
