// The installed applications as the split-tunnel page lists them: one .desktop file read
// (names in the program's language, hidden and non-application entries, bad lines), and the
// applications/ folders of a data home and two data folders (ids of subfolders, the first
// folder deciding an id, search).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "desktop_apps.h"
#include "desktop_entry.h"

namespace {
// Makes the parent folders first, so a test can name a file in a folder that does not exist yet.
// True only when the file opened and took every byte; the tests wrap the call in QVERIFY, so a
// failed setup ends the test there instead of showing up later as a missing app. The file is
// closed on return, before a scan reads it.
bool writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// The smallest entry that is shown. The extra text lands last in the same group, so it has to be
// whole lines of its own, and it cannot replace Type or Name because the first line of a key wins.
QByteArray app(const QByteArray &name, const QByteArray &extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + name.toLower() + "\n" + extra;
}

// Keeps the order of the list, so comparing the ids checks the sorting as well as the contents.
QStringList idsOf(const QList<DesktopApp> &apps)
{
    QStringList ids;
    for (const DesktopApp &a : apps)
        ids << a.id;
    return ids;
}
}  // namespace

class TestDesktopApps : public QObject
{
    Q_OBJECT

private slots:
    // Where the entry column is false, the columns after it are only fillers: readsOneEntry
    // returns before comparing them.
    void readsOneEntry_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("entry");  // whether it is a desktop entry at all
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");

        // One text for five rows that differ only in the locale, so each row shows which of the
        // five names is picked.
        const QByteArray localized
            = "[Desktop Entry]\nType=Application\nName=Files\nName[de]=Dateien\n"
              "Name[de_AT]=Dateien (AT)\nName[sr@latin]=Datoteke\nName[sr_RS@latin]=Datoteke RS\n"
              "Icon=org.gnome.Nautilus\n";
        QTest::newRow("plain") << app("Firefox", "Icon=firefox\n") << "en_US" << true << true << "Firefox"
                               << "firefox";
        QTest::newRow("no locale name") << localized << "fr_FR" << true << true << "Files"
                                        << "org.gnome.Nautilus";
        // The encoding plays no part, and with no Name[de_DE] in the text the language alone
        // decides: Name[de].
        QTest::newRow("language") << localized << "de_DE.UTF-8" << true << true << "Dateien"
                                  << "org.gnome.Nautilus";
        QTest::newRow("language and country") << localized << "de_AT" << true << true << "Dateien (AT)"
                                              << "org.gnome.Nautilus";
        // Nothing is written for sr_ME, so the country is dropped but the modifier kept, which
        // leads to Name[sr@latin].
        QTest::newRow("modifier") << localized << "sr_ME@latin" << true << true << "Datoteke"
                                  << "org.gnome.Nautilus";
        // The encoding sits in the middle here: sr_RS.UTF-8@latin has to become sr_RS@latin, which
        // goes before the equally fitting sr@latin.
        QTest::newRow("country and modifier") << localized << "sr_RS.UTF-8@latin" << true << true << "Datoteke RS"
                                              << "org.gnome.Nautilus";
        // A plain Name further down must not overwrite the better match already found.
        QTest::newRow("localized before plain")
            << QByteArray("[Desktop Entry]\nName[de]=Rechner\nType=Application\nName=Calculator\n") << "de_DE" << true
            << true << "Rechner"
            << "";
        QTest::newRow("first line of a key wins")
            << QByteArray("[Desktop Entry]\nType=Application\nName=One\nName=Two\n") << "C" << true << true << "One"
            << "";
        // A hidden entry is still read, name included; only shown() turns false. The scan needs
        // that difference, since a hidden entry decides its id while an unreadable file does not.
        QTest::newRow("NoDisplay") << app("Helper", "NoDisplay=true\n") << "C" << true << false << "Helper"
                                   << "";
        QTest::newRow("NoDisplay false") << app("Helper", "NoDisplay=false\n") << "C" << true << true << "Helper"
                                         << "";
        QTest::newRow("Hidden") << app("Gone", "Hidden=true\n") << "C" << true << false << "Gone"
                                << "";
        QTest::newRow("a link, not an application")
            << QByteArray("[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n") << "C" << true << false
            << "Site"
            << "";
        QTest::newRow("no type") << QByteArray("[Desktop Entry]\nName=Odd\n") << "C" << true << false << "Odd"
                                 << "";
        QTest::newRow("no name") << QByteArray("[Desktop Entry]\nType=Application\nExec=x\n") << "C" << true << false
                                 << ""
                                 << "";
        // Carriage returns and the blanks around key and value go, while a blank written as \s
        // stays, in the icon's path too. The comment and the empty line before the group do not
        // count as content.
        QTest::newRow("escapes and spaces")
            << QByteArray("# comment\n\n[Desktop Entry]\r\nType = Application\r\nName =  Tab\\tand\\sspace  \r\n"
                          "Icon=/opt/My\\sApp/icon.png\r\n")
            << "C" << true << true << "Tab and space"
            << "/opt/My App/icon.png";
        // Each bad line costs only itself. The locale is de, so Icon[de] would match if icons were
        // localized like names; the icon stays empty.
        QTest::newRow("bad lines skipped")
            << QByteArray("[Desktop Entry]\nthis line has no equals\n=no key\nName[=broken\nNa me=bad key\n"
                          "Type=Application\nName=Good\nIcon[de]=localized-icon-ignored\n")
            << "de" << true << true << "Good"
            << "";
        QTest::newRow("action groups not read")
            << QByteArray("[Desktop Entry]\nType=Application\nName=Main\n[Desktop Action new]\nName=New window\n"
                          "NoDisplay=true\n")
            << "C" << true << true << "Main"
            << "";
        // The first group decides: a good [Desktop Entry] after another group does not make the
        // file an entry.
        QTest::newRow("another group first")
            << QByteArray("[Something Else]\nName=X\n[Desktop Entry]\nType=Application\nName=Y\n") << "C" << false
            << false << ""
            << "";
        QTest::newRow("no group") << QByteArray("Type=Application\nName=Z\n") << "C" << false << false << ""
                                  << "";
        QTest::newRow("empty") << QByteArray() << "C" << false << false << ""
                               << "";
        // The filler alone is maxBytes long, so with the lines before it the text is over the
        // limit. It is all one comment, which leaves the size as the only reason to refuse it.
        QTest::newRow("too large") << app("Big", QByteArray(DesktopEntry::maxBytes, '#')) << "C" << false << false << ""
                                   << "";
        // "Icon=" and maxLineBytes more characters are five over the limit. Unlike a file too
        // large, this loses the icon and nothing else.
        QTest::newRow("a line too long is skipped")
            << app("Long", "Icon=" + QByteArray(DesktopEntry::maxLineBytes, 'x') + "\n") << "C" << true << true
            << "Long"
            << "";
        // The first two bytes are a valid é; 0xff never occurs in UTF-8 and becomes the
        // replacement character U+FFFD.
        QTest::newRow("bad UTF-8 still a name")
            << QByteArray("[Desktop Entry]\nType=Application\nName=Caf\xc3\xa9 \xff\n") << "C" << true << true
            << QString::fromUtf8("Caf\xc3\xa9 \xef\xbf\xbd") << "";
    }

    void readsOneEntry()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, locale);
        QFETCH(bool, entry);
        QFETCH(bool, shown);
        QFETCH(QString, name);
        QFETCH(QString, icon);
        const std::optional<DesktopEntry> read = DesktopEntry::parse(text, locale);
        // Compared before anything is read from the optional, so an unexpected refusal fails here
        // and is never dereferenced.
        QCOMPARE(read.has_value(), entry);
        if (!read)
            return;
        QCOMPARE(read->shown(), shown);
        QCOMPARE(read->name, name);
        QCOMPARE(read->icon, icon);
    }

    // Three folders as $XDG_DATA_HOME and $XDG_DATA_DIRS name them, first one first.
    void findsTheMenusApplications()
    {
        QTemporaryDir root;
        const QString home = root.filePath(QStringLiteral("home/applications"));
        const QString local = root.filePath(QStringLiteral("local/applications"));
        const QString system = root.filePath(QStringLiteral("usr/applications"));
        QVERIFY(writeFile(system + "/firefox.desktop", app("Firefox", "Icon=firefox\n")));
        QVERIFY(writeFile(system + "/org.gnome.Terminal.desktop", app("Terminal")));
        // A user's own copy renames it; their Hidden one removes the system's.
        QVERIFY(writeFile(home + "/org.gnome.Terminal.desktop", app("My Terminal")));
        QVERIFY(writeFile(system + "/vlc.desktop", app("VLC")));
        QVERIFY(writeFile(home + "/vlc.desktop", app("VLC", "Hidden=true\n")));
        // A subfolder's file has the id of its path; the same id further down is shadowed.
        QVERIFY(writeFile(local + "/kde4/okular.desktop", app("Okular")));
        QVERIFY(writeFile(system + "/kde4-okular.desktop", app("Old Okular")));
        QVERIFY(writeFile(system + "/helper.desktop", app("Helper", "NoDisplay=true\n")));
        // The contents are a valid entry, so only the file's suffix can keep it out.
        QVERIFY(writeFile(system + "/readme.txt", app("Not a desktop file")));
        // A broken file does not decide its id: the next folder's good one counts.
        QVERIFY(writeFile(local + "/gimp.desktop", "garbage"));
        QVERIFY(writeFile(system + "/gimp.desktop", app("GIMP")));
        // Four folders down, where one level (kde4) is still read: the scan has a depth limit, and
        // this id must not turn up.
        QVERIFY(writeFile(system + "/a/b/c/d/deep.desktop", app("Too deep")));

        const QList<DesktopApp> apps = DesktopApps::scan({home, local, system}, QStringLiteral("en_US"));
        // Sorted by the name shown, not by id: Firefox, GIMP, My Terminal, Okular. By id,
        // kde4-okular would come before org.gnome.Terminal; by the system's name, Terminal would
        // come last.
        QCOMPARE(idsOf(apps), (QStringList{"firefox", "gimp", "org.gnome.Terminal", "kde4-okular"}));
        QCOMPARE(apps[0], (DesktopApp{"firefox", "Firefox", "firefox"}));
        QCOMPARE(apps[2].name, QStringLiteral("My Terminal"));
        QCOMPARE(apps[3].name, QStringLiteral("Okular"));
    }

    void searches_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("empty") << "" << QStringList{"firefox", "org.gnome.Terminal"};
        // The blanks around the query are dropped before it is looked for.
        QTest::newRow("name, any case") << "  termi " << QStringList{"org.gnome.Terminal"};
        // "gnome" is not in the name Terminal, so only the id can match.
        QTest::newRow("id") << "gnome" << QStringList{"org.gnome.Terminal"};
        QTest::newRow("none") << "zzz" << QStringList{};
    }

    void searches()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        const QList<DesktopApp> apps{{"firefox", "Firefox", {}}, {"org.gnome.Terminal", "Terminal", {}}};
        QStringList matched;
        for (const DesktopApp &a : apps)
            if (DesktopApps::matches(a, query))
                matched << a.id;
        QCOMPARE(matched, found);
    }
};

QTEST_GUILESS_MAIN(TestDesktopApps)
#include "tst_desktop_apps.moc"
