/*
 * Keeps the users' choices in memory and on disk, has the watch follow those users' units, and
 * works out from both which cgroups the firewall treats apart. A request goes through choose(),
 * which checks, saves, swaps the map and emits changed(); changes the watch sees raise the same
 * signal. The receiver then asks for firewallSplit() and, once that is loaded, hands it back with
 * setInEffect(). So m_choices is what is wanted and m_inEffect what holds, and the two may differ
 * for a while.
 */
#include "split_tunnel.h"

#include <QDebug>
#include <QJsonArray>

using namespace TunnelProtocol;

namespace {
const QString nftCgroupRoot = QStringLiteral("/sys/fs/cgroup");

QString usableRoot(const QString &root, QStringList *notes)
{
    if (root == nftCgroupRoot)
        return root;
    *notes << (root.isEmpty() ? QStringLiteral("split tunnel: no cgroup2 tree here, so no app can be caught")
                              : QStringLiteral("split tunnel: cgroup2 is mounted at %1, not at %2 where nft "
                                               "looks, so no app can be caught")
                                    .arg(root, nftCgroupRoot));
    return {};
}
}  // namespace

SplitTunnel::SplitTunnel(const QString &stateDir, const QString &cgroupRoot, QObject *parent)
    : QObject(parent)
    , m_file(stateDir)
    , m_watch(usableRoot(cgroupRoot, &m_notes))
{
    QString problem;
    // load() gives an empty map with any problem, which makes the note below true. The file stays
    // as it is until a choice is saved, and that save replaces it whole.
    m_choices = m_file.load(&problem);
    if (!problem.isEmpty())
        m_notes << QStringLiteral("split tunnel: %1; every app goes through the tunnel").arg(problem);
    else if (!m_choices.isEmpty())
        m_notes << QStringLiteral("split tunnel: the choices of %1 user(s) kept").arg(m_choices.size());
    // Nobody can be connected to this object's changed() while it is being constructed, so the
    // owner has to ask for the first split itself.
    connect(&m_watch, &AppScopeWatch::changed, this, &SplitTunnel::changed);
    follow();
}

QString SplitTunnel::choose(uid_t uid, const QJsonObject &arguments, ErrorCode *code)
{
    *code = ErrorCode::invalidArguments;
    const std::optional<SplitChoice::Mode> mode = SplitChoiceText::modeFrom(arguments.value(Argument::mode).toString());
    if (!mode)
        return QStringLiteral("argument \"%1\" must be off, exclude or only").arg(Argument::mode);
    const QJsonValue appsValue = arguments.value(Argument::apps);
    // A missing list counts as an empty one, but an explicit null is refused.
    if (!appsValue.isArray() && !appsValue.isUndefined())
        return QStringLiteral("argument \"%1\" must be a list of app ids").arg(Argument::apps);
    const QJsonArray apps = appsValue.toArray();
    // Counted before duplicates are dropped: 65 entries are refused even if they all name one app.
    if (apps.size() > SplitChoiceFile::maxApps)
        return QStringLiteral("at most %1 apps may be chosen").arg(SplitChoiceFile::maxApps);
    SplitChoice choice{*mode, {}};
    for (const QJsonValue &app : apps) {
        if (!AppScopeName::isAppId(app.toString()))
            return QStringLiteral("\"%1\" is not a desktop application id").arg(app.toString().left(64));
        if (!choice.apps.contains(app.toString()))
            choice.apps << app.toString();
    }
    // Root's processes are the system's (its daemons, the service's own probes): "only"
    // would send them all outside. Excluding root's chosen apps sends out only what was
    // asked for, as for any user.
    if (uid == 0 && choice.mode == SplitChoice::Mode::only) {
        *code = ErrorCode::notAllowed;
        return QStringLiteral("root's processes have no split tunnel");
    }
    // Only a new user is refused when the map is full; one already in it may still change the
    // choice, and anyone may switch off. This keeps the file within what load() accepts.
    if (!m_choices.contains(uid) && choice.mode != SplitChoice::Mode::off
        && m_choices.size() >= SplitChoiceFile::maxUsers) {
        *code = ErrorCode::failed;
        return QStringLiteral("too many users with a split tunnel");
    }
    // The change is made on a copy and saved first: if saving fails, memory, watch and firewall
    // all keep the old choice.
    QMap<uid_t, SplitChoice> next = m_choices;
    if (choice.mode == SplitChoice::Mode::off)
        next.remove(uid);
    else
        next.insert(uid, choice);
    // The same choice again, or off for a user who has none, succeeds without a write or a signal.
    // The order of the apps counts, so the same list reordered is a change.
    if (next == m_choices)
        return {};
    if (const QString error = m_file.save(next); !error.isEmpty()) {
        *code = ErrorCode::failed;
        return error;
    }
    m_choices = next;
    qInfo().noquote() << "split tunnel of uid" << uid << ":" << SplitChoiceText::modeName(choice.mode) << "with"
                      << choice.apps.size() << "app(s)";
    // Before the signal, so that a receiver calling firewallSplit() meets a watch already told of
    // the new set of users.
    follow();
    emit changed();
    return {};
}

void SplitTunnel::follow()
{
    QSet<uid_t> users;
    for (auto it = m_choices.begin(); it != m_choices.end(); ++it)
        users.insert(it.key());
    m_watch.follow(users);
}

// The units a user's choice catches: in "exclude" the chosen apps' (outside the tunnel), in
// "only" theirs too (the tunnel's); `velmora-vpn exclude|include` units whatever the list says.
QList<AppScope> SplitTunnel::caught(uid_t uid) const
{
    const SplitChoice choice = m_choices.value(uid);
    if (choice.mode == SplitChoice::Mode::off)
        return {};
    const QString launcher = choice.mode == SplitChoice::Mode::exclude ? QString(SplitLauncher::exclude)
                                                                       : QString(SplitLauncher::include);
    QList<AppScope> found;
    // The other mode's launcher gives no match: in "exclude", a unit of the include launcher is
    // caught only if its app id is on the list.
    for (const AppScope &scope : m_watch.scopes(uid))
        if (scope.name.appId == launcher || scope.name.launcher == launcher || choice.apps.contains(scope.name.appId))
            found << scope;
    return found;
}

QJsonObject SplitTunnel::status(uid_t uid) const
{
    // The mode is the one wanted, the count comes from the split in effect. Right after a change
    // from exclude to only, the reply says "only" with 0 caught until the new table is loaded.
    const SplitChoice::Mode mode = m_choices.value(uid).mode;
    qsizetype held = 0;
    if (mode == SplitChoice::Mode::exclude) {
        for (const FirewallSplit::Excluding &user : m_inEffect.excluding)
            held += user.uid == uint(uid) ? user.outside.size() : 0;
    } else if (mode == SplitChoice::Mode::only) {
        for (const FirewallSplit::Choosing &user : m_inEffect.choosing)
            held += user.uid == uint(uid) ? user.inside.size() : 0;
    }
    return {{Status::splitMode, SplitChoiceText::modeName(mode)}, {Status::caught, int(held)}};
}

FirewallSplit SplitTunnel::firewallSplit() const
{
    FirewallSplit split;
    for (auto it = m_choices.begin(); it != m_choices.end(); ++it) {
        QList<FirewallCgroup> groups;
        for (const AppScope &scope : caught(it.key()))
            groups << FirewallCgroup{scope.path, scope.level};
        // With nothing caught, "exclude" needs no entry, as no packet is to be treated
        // differently. "only" gets its entry even then, because there it is the apps not caught
        // that go outside.
        if (it->mode == SplitChoice::Mode::exclude && !groups.isEmpty())
            split.excluding << FirewallSplit::Excluding{uint(it.key()), groups};
        else if (it->mode == SplitChoice::Mode::only) {
            // The rest of the user's followed units, so that each one is in exactly one of the two
            // lists.
            QList<FirewallCgroup> others;
            for (const AppScope &scope : m_watch.scopes(it.key()))
                if (!groups.contains(FirewallCgroup{scope.path, scope.level}))
                    others << FirewallCgroup{scope.path, scope.level};
            // The level is the number of path parts: "a/b/c" has two slashes and gives 3. An empty
            // slice gets 0, where counting alone would give 1.
            const QString slice = m_watch.appSlice(it.key());
            split.choosing << FirewallSplit::Choosing{
                uint(it.key()), groups, others,
                FirewallCgroup{slice, slice.isEmpty() ? 0 : int(slice.count(u'/')) + 1}};
        }
    }
    return split;
}
