/*
 * Reduces three separately answered questions to one verdict and tells it as catalogue sentences,
 * as JSON and as English text. The verdict is not stored: overall() works it out from the fields
 * at each call and the other forms build on it, so the fields have to be final before any of them
 * is asked for. Without a connection each form stops early, as there are no answers to tell.
 */
#include "leak_check_result.h"

#include <QJsonArray>

#include "english_text.h"

LeakCheckResult::Answer LeakCheckResult::overall() const
{
    // The only way to a failed verdict; with the tunnel up, failed questions lead to unsure at
    // worst.
    if (!connected)
        return Answer::failed;
    // Tested first, so one leak outweighs everything else: probes failed, address clean and DNS
    // leak still gives leak.
    if (probes == Answer::leak || address == Answer::leak || dns == Answer::leak)
        return Answer::leak;
    // Only the DNS question may be left out. Probes clean, address failed and DNS clean falls
    // through to unsure.
    if (probes == Answer::clean && address == Answer::clean && (dns == Answer::clean || dns == Answer::notAsked))
        return Answer::clean;
    return Answer::unsure;
}

QList<LeakCheckResult::Sentence> LeakCheckResult::sentences() const
{
    // The order matters to callers: LeakCheckLogic takes the first sentence as its headline and
    // the rest as details.
    QList<Sentence> said;
    if (!connected)
        return {{QStringLiteral("leak_check_not_connected"), {}}};
    switch (overall()) {
    case Answer::leak:
        said << Sentence{QStringLiteral("leak_check_leak"), {}};
        break;
    case Answer::clean:
        said << Sentence{QStringLiteral("leak_check_clean"), {}};
        break;
    // Only unsure arrives here, since the unconnected case has returned above.
    default:
        said << Sentence{QStringLiteral("leak_check_unsure"), {}};
    }
    switch (probes) {
    case Answer::leak:
        said << Sentence{QStringLiteral("leak_check_probes_leak"), QString::number(outside)};
        break;
    case Answer::clean:
        said << Sentence{QStringLiteral("leak_check_probes_clean"), {}};
        break;
    case Answer::failed:
        said << Sentence{QStringLiteral("leak_check_probes_failed"), probesProblem};
        break;
    // A question that was not asked adds no sentence.
    default:
        break;
    }
    switch (address) {
    case Answer::leak:
        said << Sentence{QStringLiteral("leak_check_address_leak"), seenAddress};
        break;
    case Answer::clean:
        said << Sentence{QStringLiteral("leak_check_address_clean"), seenAddress};
        break;
    case Answer::unsure:
        said << Sentence{QStringLiteral("leak_check_address_unsure"), seenAddress};
        break;
    case Answer::failed:
        said << Sentence{QStringLiteral("leak_check_address_failed"), addressProblem};
        break;
    default:
        break;
    }
    switch (dns) {
    case Answer::leak:
        said << Sentence{QStringLiteral("leak_check_dns_leak"), resolverSeen};
        break;
    case Answer::clean:
        said << Sentence{QStringLiteral("leak_check_dns_clean"), resolverSeen};
        break;
    case Answer::failed:
        said << Sentence{QStringLiteral("leak_check_dns_failed"), dnsProblem};
        break;
    default:
        break;
    }
    // Advice comes last and only for leak and unsure; a clean verdict ends with the findings.
    if (overall() == Answer::leak)
        said << Sentence{QStringLiteral("leak_check_advice_leak"), {}};
    else if (overall() == Answer::unsure)
        said << Sentence{QStringLiteral("leak_check_advice_unsure"), {}};
    return said;
}

// These words are data as well as text: the page's verdict property and the JSON both carry them,
// so changing one changes what their readers compare with.
QString LeakCheckResult::answerName(Answer answer)
{
    switch (answer) {
    case Answer::notAsked:
        return QStringLiteral("not asked");
    case Answer::failed:
        return QStringLiteral("failed");
    case Answer::clean:
        return QStringLiteral("clean");
    case Answer::leak:
        return QStringLiteral("leak");
    case Answer::unsure:
        return QStringLiteral("unsure");
    }
    // Reached only by a value outside the enumeration. The switch has no default label, so a
    // compiler that checks enum switches can point out an enumerator without a name.
    return QStringLiteral("failed");
}

QJsonObject LeakCheckResult::toJson() const
{
    QJsonArray counted;
    for (const Probe &probe : probeCounts)
        counted.append(QJsonObject{{QStringLiteral("name"), probe.name}, {QStringLiteral("outside"), probe.outside}});
    QJsonObject object{{QStringLiteral("made"), made.toUTC().toString(Qt::ISODate)},
                       {QStringLiteral("verdict"), answerName(overall())},
                       {QStringLiteral("connected"), connected}};
    // An unconnected result has no "probes", "address" or "dns" object, so a reader has to look at
    // "connected" first.
    if (!connected)
        return object;
    // The keys inside each object are written even when their values are empty; a question that
    // was not asked shows as "not asked" instead of a missing object.
    object.insert(QStringLiteral("probes"),
                  QJsonObject{{QStringLiteral("answer"), answerName(probes)},
                              {QStringLiteral("outside"), outside},
                              {QStringLiteral("counts"), counted},
                              {QStringLiteral("problem"), probesProblem}});
    object.insert(QStringLiteral("address"),
                  QJsonObject{{QStringLiteral("answer"), answerName(address)},
                              {QStringLiteral("seen"), seenAddress},
                              {QStringLiteral("server"), serverAddress},
                              {QStringLiteral("problem"), addressProblem}});
    object.insert(QStringLiteral("dns"),
                  QJsonObject{{QStringLiteral("answer"), answerName(dns)},
                              {QStringLiteral("zone"), zone},
                              {QStringLiteral("resolver"), resolverSeen},
                              {QStringLiteral("tunnelResolvers"), QJsonArray::fromStringList(tunnelResolvers)},
                              {QStringLiteral("problem"), dnsProblem}});
    return object;
}

QString LeakCheckResult::text() const
{
    QString text = QStringLiteral("Leak check of %1\n").arg(made.toUTC().toString(Qt::ISODate));
    // Brings in the verdict, the findings and the advice, or the single not-connected sentence;
    // the raw values follow below.
    for (const Sentence &sentence : sentences())
        text += inEnglish(sentence.key, sentence.detail) + u'\n';
    if (!connected)
        return text;
    text += QStringLiteral("Probes outside the tunnel: ");
    QStringList counts;
    for (const Probe &probe : probeCounts)
        counts << QStringLiteral("%1 %2").arg(probe.name).arg(probe.outside);
    // "none counted" means that the service listed no probes, which differs from listed probes
    // that each counted 0.
    text += (counts.isEmpty() ? QStringLiteral("none counted") : counts.join(QStringLiteral(", "))) + u'\n';
    // Passing both values to one arg call fills the places in a single pass, so a percent sign and
    // digit inside a value is not taken for a place.
    text += QStringLiteral("Address seen: %1, server: %2\n")
                .arg(seenAddress.isEmpty() ? QStringLiteral("none") : seenAddress,
                     serverAddress.isEmpty() ? QStringLiteral("unknown") : serverAddress);
    // Left out when no zone was set, as there would be no zone or resolver to name.
    if (dns != Answer::notAsked)
        text += QStringLiteral("DNS: zone %1, asking resolver %2, tunnel resolvers %3\n")
                    .arg(zone, resolverSeen.isEmpty() ? QStringLiteral("none") : resolverSeen,
                         tunnelResolvers.isEmpty() ? QStringLiteral("none") : tunnelResolvers.join(u' '));
    return text;
}
