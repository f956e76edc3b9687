// The split tunnel's parts below the service: where cgroup2 is mounted, the watch over a
// user's app units (a folder tree shaped like cgroup2's), the users' choices on disk, and
// the table's rules for them.
#include "app_scope_watch.h"
#include "firewall_rules.h"
#include "split_choice_file.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
QString appSlice(const QString &root, uid_t uid)
{
    return QStringLiteral("%1/user.slice/user-%2.slice/user@%2.service/app.slice").arg(root).arg(uid);
}

// A policy that differs between cases only in its mode and split. The tunnel part is filled in for
// tunnel mode alone, so lockdown and open carry a default one.
FirewallPolicy splitPolicy(FirewallPolicy::Mode mode, const FirewallSplit &split)
{
    FirewallPolicy policy;
    policy.mode = mode;
    if (mode == FirewallPolicy::Mode::tunnel)
        policy.tunnel = FirewallTunnel{QStringLiteral("vm42n1"),
                                       {FirewallEndpoint{QHostAddress(QStringLiteral("203.0.113.7")), 51820}},
                                       51820,
                                       {QHostAddress(QStringLiteral("10.64.0.1"))}};
    // Set in every mode; in tunnel mode it is the address the test below expects name lookups of
    // marked packets to be redirected to.
    policy.lookupServers = {QHostAddress(QStringLiteral("192.168.1.1"))};
    policy.split = split;
    return policy;
}

const FirewallCgroup firefox{QStringLiteral("user.slice/user-1000.slice/user@1000.service/app.slice/"
                                            "app-gnome-firefox-42.scope"),
                             5};
}  // namespace

// Nothing here runs nft or needs a real cgroup2: the mount reader gets plain text, the watch gets
// a temporary folder as its root, and the firewall rules are checked as generated text.
class SplitTunnelTest : public QObject
{
    Q_OBJECT
private slots:
    void cgroup2MountIsReadFromMountinfo_data()
    {
        QTest::addColumn<QByteArray>("mountinfo");
        QTest::addColumn<QString>("mount");
        // In a mountinfo line the fourth field is the root of the mount within its file system,
        // the fifth the mount point, and the file system's type follows the lone dash.
        const QByteArray unified = "30 23 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw\n";
        const QByteArray hybrid = "35 25 0:30 / /sys/fs/cgroup/unified rw shared:10 - cgroup2 cgroup2 rw\n"
                                  "36 25 0:31 / /sys/fs/cgroup/cpu rw shared:11 - cgroup cgroup rw,cpu\n";
        QTest::newRow("unified") << unified << QStringLiteral("/sys/fs/cgroup");
        QTest::newRow("hybrid") << hybrid << QStringLiteral("/sys/fs/cgroup/unified");
        // The hybrid line comes first here, so taking the first cgroup2 line found would give
        // /sys/fs/cgroup/unified and fail.
        QTest::newRow("both: where nft looks wins") << (hybrid + unified) << QStringLiteral("/sys/fs/cgroup");
        // The fourth field is /user.slice instead of /, so paths counted from the cgroup root
        // would not resolve below /mnt/c.
        QTest::newRow("a subtree bound elsewhere is not the tree")
            << QByteArray("40 23 0:26 /user.slice /mnt/c rw - cgroup2 cgroup2 rw\n") << QString();
        // The kernel writes a space in a mount point as the octal escape \040; the doubled
        // backslash is only C++ quoting.
        QTest::newRow("an escaped mount point")
            << QByteArray("41 23 0:26 / /mnt/my\\040cgroup rw - cgroup2 cgroup2 rw\n")
            << QStringLiteral("/mnt/my cgroup");
        QTest::newRow("none") << QByteArray("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n") << QString();
        // Lines with a separator but too few fields, and an empty one, must yield no mount, not a
        // read past the fields.
        QTest::newRow("garbage") << QByteArray("- cgroup2\n\n - -\n") << QString();
    }
    void cgroup2MountIsReadFromMountinfo()
    {
        QFETCH(QByteArray, mountinfo);
        QTEST(AppScopeWatch::cgroup2Mount(mountinfo), "mount");
    }

    // A user who logs in after the watch began is found; an app unit is caught as it is
    // made and let go as it goes; names that are no app unit's are passed over.
    void aUsersAppUnitsAreFollowed()
    {
        QTemporaryDir root;
        AppScopeWatch watch(root.path());
        QSignalSpy changed(&watch, &AppScopeWatch::changed);
        // Following starts while the root is still empty, so not even user.slice exists for the
        // watch to hold on to.
        watch.follow({1000});
        QVERIFY(watch.scopes(1000).isEmpty());
        QVERIFY(QDir().mkpath(appSlice(root.path(), 1000)));
        // A well-formed app unit, so its absence from the results can only come from uid 1001 not
        // being followed.
        QVERIFY(QDir().mkpath(appSlice(root.path(), 1001) + QStringLiteral("/app-gnome-firefox-7.scope")));
        const QString scope = appSlice(root.path(), 1000) + QStringLiteral("/app-gnome-firefox-42.scope");
        // No event loop has run here since the slice was made, so the unit may already exist when
        // the watch learns of its parent. Folders found late have to be listed as well as watched,
        // or this unit would be missed.
        QVERIFY(QDir().mkdir(scope));
        QVERIFY(QDir().mkdir(appSlice(root.path(), 1000) + QStringLiteral("/dbus.service")));
        // Waiting runs the event loop, which lets change notices arrive. The count of exactly one
        // also shows that dbus.service, made beside the scope, was passed over.
        QTRY_COMPARE_WITH_TIMEOUT(watch.scopes(1000).size(), 1, 5000);
        QCOMPARE(watch.appSlice(1000), QStringLiteral("user.slice/user-1000.slice/user@1000.service/app.slice"));
        const AppScope caught = watch.scopes(1000).first();
        QCOMPARE(caught.path, firefox.path);
        QCOMPARE(caught.level, 5);
        // The id is what remains of app-gnome-firefox-42.scope without the launcher's prefix and
        // the trailing number.
        QCOMPARE(caught.name.appId, QStringLiteral("firefox"));
        // At least one, not an exact count: several folders appear in quick succession and may be
        // reported together or apart.
        QVERIFY(changed.count() >= 1);
        QVERIFY(watch.scopes(1001).isEmpty());  // not followed
        QVERIFY(QDir().rmdir(scope));
        QTRY_VERIFY_WITH_TIMEOUT(watch.scopes(1000).isEmpty(), 5000);
    }

    void aUsersUnitsAreBounded()
    {
        QTemporaryDir root;
        const QString slice = appSlice(root.path(), 1000);
        QVERIFY(QDir().mkpath(slice));
        // Ten units too many exist before the watch does, so the limit is met by its first
        // listing. The size is read straight after follow(), without an event loop in between;
        // which units are kept is left open.
        for (int i = 0; i < AppScopeWatch::maxScopesPerUser + 10; ++i)
            QVERIFY(QDir().mkdir(slice + QStringLiteral("/app-x-%1.scope").arg(i)));
        AppScopeWatch watch(root.path());
        watch.follow({1000});
        QCOMPARE(watch.scopes(1000).size(), AppScopeWatch::maxScopesPerUser);
    }

    void choicesAreKeptForRootAlone_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("permissions");
        QTest::addColumn<int>("users");  // read back; 0: refused
        const int own = int(QFile::ReadOwner | QFile::WriteOwner);
        const QByteArray good = R"({"1000":{"mode":"exclude","apps":["firefox"]},"1001":{"mode":"only","apps":[]}})";
        QTest::newRow("as written") << good << own << 2;
        // The contents are the valid ones, so in this row and the next only the permission bits
        // can cause the refusal.
        QTest::newRow("open to others") << good << int(own | QFile::ReadOther) << 0;
        QTest::newRow("writable by the group") << good << int(own | QFile::WriteGroup) << 0;
        QTest::newRow("an unknown mode") << QByteArray(R"({"1000":{"mode":"most","apps":[]}})") << own << 0;
        QTest::newRow("a uid that is no number") << QByteArray(R"({"alice":{"mode":"only","apps":[]}})") << own << 0;
        QTest::newRow("an app id no desktop file has")
            << QByteArray(R"({"1000":{"mode":"exclude","apps":["a b"]}})") << own << 0;
        QTest::newRow("not JSON") << QByteArray("exclude firefox") << own << 0;
    }
    void choicesAreKeptForRootAlone()
    {
        QFETCH(QByteArray, contents);
        QFETCH(int, permissions);
        QTemporaryDir state;
        const SplitChoiceFile file(state.path());
        // Written directly, not through save(), so that malformed contents and loose permissions
        // can be put in place. The permissions are then set explicitly, which keeps the umask out
        // of the result.
        QFile written(file.path());
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.write(contents);
        written.close();
        QVERIFY(QFile::setPermissions(file.path(), QFile::Permissions(permissions)));
        QString problem;
        const QMap<uid_t, SplitChoice> read = file.load(&problem);
        QTEST(int(read.size()), "users");
        // A refusal must come with a reason and a successful read with none; no row expects a
        // valid but empty file.
        QCOMPARE(problem.isEmpty(), !read.isEmpty());
    }

    void choicesSurviveARestart()
    {
        QTemporaryDir state;
        const SplitChoiceFile file(state.path());
        const QMap<uid_t, SplitChoice> choices{
            {1000, SplitChoice{SplitChoice::Mode::exclude, {QStringLiteral("firefox")}}},
            {1001, SplitChoice{SplitChoice::Mode::off, {}}},  // not written: the same as none
            {1002, SplitChoice{SplitChoice::Mode::only, {QStringLiteral("org.gnome.Terminal")}}}};
        QCOMPARE(file.save(choices), QString());
        const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::WriteOther | QFile::ExeOther;
        // Only the group's and others' bits are compared, since Qt also reports the current user's
        // rights in the same value.
        QCOMPARE(QFile::permissions(file.path()) & others, QFile::Permissions());
        QMap<uid_t, SplitChoice> expected = choices;
        expected.remove(1001);
        // A new object on the same folder, so the choices must come from the disk and not from
        // memory.
        QCOMPARE(SplitChoiceFile(state.path()).load(), expected);
    }

    // The common case carries none of the split tunnel's chains; with a choice, the marked
    // packets are let out before the device map (the output hook still names the tunnel
    // for a packet the mark sent elsewhere), and a user's rules match that user's uid.
    void theTableCarriesTheSplitOnlyWhenChosen_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("withSplit");
        QTest::newRow("tunnel, no choice") << int(FirewallPolicy::Mode::tunnel) << false;
        QTest::newRow("lockdown, no choice") << int(FirewallPolicy::Mode::lockdown) << false;
        QTest::newRow("tunnel, a choice") << int(FirewallPolicy::Mode::tunnel) << true;
        QTest::newRow("lockdown, a choice") << int(FirewallPolicy::Mode::lockdown) << true;
        QTest::newRow("open, a choice") << int(FirewallPolicy::Mode::open) << true;
    }
    void theTableCarriesTheSplitOnlyWhenChosen()
    {
        QFETCH(int, mode);
        QFETCH(bool, withSplit);
        FirewallSplit split;
        if (withSplit) {
            split.excluding << FirewallSplit::Excluding{1000, {firefox}};
            split.choosing << FirewallSplit::Choosing{1001, {}};
        }
        const FirewallPolicy policy = splitPolicy(FirewallPolicy::Mode(mode), split);
        const QString text = FirewallRules::transaction(policy);
        // In open mode a choice changes nothing: no marking chain and no accept for the mark, the
        // same as with no choice at all.
        const bool expected = withSplit && policy.mode != FirewallPolicy::Mode::open;
        QCOMPARE(text.contains(QLatin1String("chain split_mark")), expected);
        QCOMPARE(text.contains(QLatin1String("meta mark 0x0000564f accept")), expected);
        if (!expected)
            return;
        // The uid and the cgroup stand in one rule, so both must match before a packet is marked.
        QVERIFY(text.contains(
            QStringLiteral("meta skuid 1000 socket cgroupv2 level 5 \"%1\" meta mark set").arg(firefox.path)));
        // User 1001 chose no app, so everything of theirs is marked to go outside, except loopback
        // traffic and packets that already carry a mark.
        QVERIFY(text.contains(QLatin1String("meta skuid 1001 oif != \"lo\" meta mark 0x0 meta mark set")));
        // A socket's own mark proves nothing: cleared first.
        const QString marking = text.section(QStringLiteral("chain split_mark"), 1).section(u'}', 0, 0);
        // Rules run in order: a clear placed after the uid rules would wipe the marks they had
        // just set.
        QVERIFY(marking.indexOf(QLatin1String("meta mark 0x0000564f meta mark set 0x0"))
                < marking.indexOf(QLatin1String("meta skuid")));
        const QString output = text.section(QStringLiteral("chain output {"), 1).section(u'}', 0, 0);
        if (policy.mode == FirewallPolicy::Mode::tunnel) {
            QVERIFY(output.indexOf(QLatin1String("meta mark 0x0000564f accept"))
                    < output.indexOf(QLatin1String("vmap")));
            // Marked lookups go to the server set in splitPolicy(), outside the tunnel; masquerade
            // gives packets the address of the interface they really leave by.
            QVERIFY(text.contains(QLatin1String("dnat ip to 192.168.1.1")));
            QVERIFY(text.contains(QLatin1String("masquerade")));
        } else {
            // Only lockdown gets here, as open returned above; its policy has no tunnel.
            QVERIFY(!text.contains(QLatin1String("masquerade")));
        }
    }

    // "Only the chosen apps": a unit the watch has not listed yet (just made) goes through the
    // tunnel, not out with the rest of the user's, so a chosen app never starts outside it.
    void anUnseenUnitOfAChoosingUserStaysInside()
    {
        // The slice is at level 4 and its units one below, at 5, so a rule on the slice covers
        // every unit in it, listed or not.
        const QString slice = QStringLiteral("user.slice/user-1001.slice/user@1001.service/app.slice");
        const FirewallCgroup chosen{slice + QStringLiteral("/app-gnome-firefox-1.scope"), 5};
        const FirewallCgroup other{slice + QStringLiteral("/app-gnome-gedit-2.scope"), 5};
        FirewallSplit split;
        split.choosing << FirewallSplit::Choosing{1001, {chosen}, {other}, FirewallCgroup{slice, 4}};
        const QString text = FirewallRules::transaction(splitPolicy(FirewallPolicy::Mode::tunnel, split));
        // Cut at the first closing brace after the chain's name, so the positions below all lie
        // within this chain.
        const QString marking = text.section(QStringLiteral("chain split_mark"), 1).section(u'}', 0, 0);
        const qsizetype chosenLine = marking.indexOf(QStringLiteral("\"%1\" return").arg(chosen.path));
        const qsizetype otherLine = marking.indexOf(QStringLiteral("\"%1\" oif != \"lo\"").arg(other.path));
        const qsizetype unseenLine = marking.indexOf(QStringLiteral("level 4 \"%1\" return").arg(slice));
        const qsizetype restLine = marking.indexOf(QLatin1String("meta skuid 1001 oif != \"lo\""));
        // Each packet takes the first rule that fits: chosen firefox returns unmarked, listed
        // gedit is marked, any other unit in the slice returns unmarked, and the user's remaining
        // traffic is marked. With the slice's rule before gedit's, gedit would stay in the tunnel.
        // A missing rule gives -1 and fails the chain of comparisons.
        QVERIFY(chosenLine >= 0 && otherLine > chosenLine && unseenLine > otherLine && restLine > unseenLine);
        // Before the user's manager made app.slice there is none to name (nft would refuse a path that is not there).
        split.choosing.first().appSlice = {};
        QVERIFY(!FirewallRules::transaction(splitPolicy(FirewallPolicy::Mode::tunnel, split))
                     .contains(QLatin1String("level 4")));
    }

    void aCgroupPathNftCouldMisreadIsLeftOut()
    {
        FirewallSplit split;
        // The quotes in this path would end nft's string early and leave `accept` to be read as
        // part of the rule. It is listed before firefox, so the last check shows that dropping one
        // path keeps the user's others.
        split.excluding << FirewallSplit::Excluding{
            1000, {FirewallCgroup{QStringLiteral("user.slice/app-\"x\" accept.scope"), 5}, firefox}};
        const QString text = FirewallRules::transaction(splitPolicy(FirewallPolicy::Mode::tunnel, split));
        QVERIFY(!text.contains(QLatin1String("\"x\"")));
        QVERIFY(text.contains(firefox.path));
    }
};

QTEST_GUILESS_MAIN(SplitTunnelTest)
#include "tst_split_tunnel.moc"
