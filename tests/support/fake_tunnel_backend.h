#pragma once
#include <QStringList>
#include <optional>

#include "platform/tunnel_backend.h"

// A tunnel backend without a service, for tests of what the program does with the
// service's answers: every call is recorded and succeeds, or throws the failure set;
// stages and the service's comings and goings are reported by hand.
class FakeTunnelBackend : public TunnelBackend
{
public:
    using TunnelBackend::TunnelBackend;

    QStringList calls;                   // the methods asked, in order
    QString startedServer;               // what the last start named
    QStringList startedServers;          // what every start named, in order
    QString startedConfiguration;        // the configuration the last start sent
    std::optional<TunnelError> failure;  // thrown by every call while set
    TunnelFigures figures;               // what status answers
    QJsonObject diagnosticsAnswer;       // what diagnostics answers
    // Every split tunnel sent (mode, apps), and what leakCheck answers.
    QList<QPair<QString, QStringList>> splitTunnels;
    QJsonObject leakCheckAnswer;

    void report(TunnelStage stage)
    {
        m_stage = stage;
        emit stageChanged(stage);
    }
    void setAvailable(bool available)
    {
        m_available = available;
        emit serviceAvailableChanged(available);
    }

    TunnelStage stage() const override { return m_stage; }
    bool serviceAvailable() const override { return m_available; }
    QCoro::Task<void> initialize(QString) override { co_await answer(QStringLiteral("initialize")); }
    QCoro::Task<void> start(QString server, QString configuration) override
    {
        startedServer = server;
        startedServers << server;
        startedConfiguration = configuration;
        co_await answer(QStringLiteral("start"));
    }
    QCoro::Task<void> stop() override { co_await answer(QStringLiteral("stop")); }
    QCoro::Task<TunnelFigures> status() override
    {
        co_await answer(QStringLiteral("status"));
        co_return figures;
    }
    QCoro::Task<void> setFirewall(bool, bool) override { co_await answer(QStringLiteral("firewall")); }
    QCoro::Task<QJsonObject> diagnostics() override
    {
        co_await answer(QStringLiteral("diagnostics"));
        co_return diagnosticsAnswer;
    }
    QCoro::Task<void> setSplitTunnel(QString mode, QStringList apps) override
    {
        splitTunnels << QPair(mode, apps);
        co_await answer(QStringLiteral("splitTunnel"));
    }
    QCoro::Task<QJsonObject> leakCheck() override
    {
        co_await answer(QStringLiteral("leakCheck"));
        co_return leakCheckAnswer;
    }
    bool awaitingReplies() const override { return false; }  // answers at once

private:
    QCoro::Task<void> answer(QString method)
    {
        calls << method;
        if (failure)
            throw *failure;
        co_return;
    }

    TunnelStage m_stage = TunnelStage::disconnected;
    bool m_available = true;
};
