#pragma once

#include "platform/linux/tunnel_client.h"

#include <QCoro/QCoroTask>
#include <QString>

// QCoro::waitFor() of QCoro 0.8 never returns when the awaited task throws, so the error
// is caught inside a coroutine first.
inline QCoro::Task<QString> errorTextOf(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
        co_return QString();
    } catch (const TunnelError &e) {
        co_return QString::fromStdString(e.what());
    }
}

// Runs a TunnelClient call to completion; returns its TunnelError text, or "" on success.
inline QString errorOf(QCoro::Task<void> &&task)
{
    return QCoro::waitFor(errorTextOf(std::move(task)));
}
