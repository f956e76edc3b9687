#include "dns_echo.h"

#include <QDnsLookup>
#include <QHostAddress>
#include <QRandomGenerator>
#include <chrono>
#include <memory>

#include "base/signal_wait.h"

using namespace std::chrono_literals;

namespace {
constexpr auto answerLimit = 10s;
}

QString DnsEcho::freshName(const QString &zone)
{
    return QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0') + u'.' + zone;
}

QCoro::Task<DnsEcho::Answer> DnsEcho::ask(QString zone, QString resolver)
{
    if (!resolver.isEmpty() && QHostAddress(resolver).isNull())
        co_return Answer{{}, QStringLiteral("the leak check's resolver is no address: ") + resolver};
    // The address family of the resolver is what the zone's server saw; both are asked
    // for, A first, as the resolver would have reached it over IPv4 mostly.
    for (const QDnsLookup::Type type : {QDnsLookup::A, QDnsLookup::AAAA}) {
        auto lookup = std::make_unique<QDnsLookup>(type, freshName(zone));
        if (!resolver.isEmpty())
            lookup->setNameserver(QHostAddress(resolver));
        SignalWait finished(lookup.get(), &QDnsLookup::finished, answerLimit);
        lookup->lookup();
        if (!co_await finished) {
            lookup->abort();
            co_return Answer{{}, QStringLiteral("no answer within %1 s").arg(answerLimit.count())};
        }
        if (lookup->error() == QDnsLookup::NotFoundError)
            continue;  // no answer of this family (the zone's server saw the other one)
        if (lookup->error() != QDnsLookup::NoError)
            co_return Answer{{}, lookup->errorString()};
        for (const QDnsHostAddressRecord &record : lookup->hostAddressRecords())
            co_return Answer{record.value().toString(), {}};
    }
    co_return Answer{{}, QStringLiteral("the zone's server gave no address")};
}
