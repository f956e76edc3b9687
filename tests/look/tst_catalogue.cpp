/*
 * Checks the message catalogue against the shipped JSON tables, which it reads on its own so that
 * an error in the catalogue's loading does not also shape the expected texts. Qt Test calls a
 * function ending in _data first and then its partner once per row, where QFETCH takes the columns
 * by name. The tests go from the tables through the fallback between locales to the translator
 * installed in the application, and end with the cleaning of locale names from the system and the
 * settings. AppLocale and AppSettings are shared objects that outlive a row, so the tests that
 * change them set a starting point or clear the value afterwards.
 */
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include "app_locale.h"
#include "base/app_settings.h"
#include "catalogue_files.h"
#include "look/system_locale.h"
#include "messages.h"

// The message catalogue: its data files, the lookup with its substitutes, and the
// translator that pages and controllers read through.
class CatalogueTest : public QObject
{
    Q_OBJECT

private slots:
    // The order matters to another test: otherTablesAreTranslations skips the first two entries by
    // position, which is right only while zh_CN and en_US lead.
    void catalogueOrder()
    {
        QCOMPARE(Messages::locales(),
                 (QStringList{"zh_CN", "en_US", "es_ES", "fr_FR", "de_DE", "zh_TW", "ja_JP", "ko_KR", "pt_PT", "ru_RU",
                              "fa_IR"}));
    }

    void tableHoldsExactlyItsKeys_data()
    {
        QTest::addColumn<QString>("locale");
        for (const QString &locale : Messages::locales())
            QTest::newRow(qPrintable(locale)) << locale;
    }
    void tableHoldsExactlyItsKeys()
    {
        QFETCH(QString, locale);
        const CatalogueFile file = readCatalogueFile(locale);
        // Comes first so that an unreadable file is reported as such and not as an empty key list.
        QVERIFY2(file.valid, "the data file is missing or not a JSON object");
        // Compares entry by entry, so a misplaced key fails just as a missing or extra one does.
        QCOMPARE(file.keys, expectedKeys(locale));
        for (const QString &key : file.keys) {
            const QJsonValue text = file.texts.value(key);
            QVERIFY2(text.isString() && !text.toString().trimmed().isEmpty(), qPrintable(locale + ": " + key));
        }
        // The checks above saw only the file; this one compares the number of keys the catalogue
        // itself holds for the locale.
        QCOMPARE(Messages::catalogue().keys().value(locale).size(), expectedKeys(locale).size());
    }

    void otherTablesAreTranslations_data()
    {
        QTest::addColumn<QString>("locale");
        // Leaves out zh_CN and en_US. English compared with itself would match on every key and
        // break the limit below.
        for (const QString &locale : Messages::locales().mid(2))
            QTest::newRow(qPrintable(locale)) << locale;
    }
    void otherTablesAreTranslations()
    {
        QFETCH(QString, locale);
        const CatalogueFile file = readCatalogueFile(locale);
        // The product name must stay untranslated in each of these tables.
        QCOMPARE(file.texts.value("appName").toString(), QStringLiteral("Velmora VPN"));
        // A few words are the same in both languages ("Code", "Version"); most are not.
        int sameAsEnglish = 0;
        for (const QString &key : file.keys)
            sameAsEnglish += file.texts.value(key) == readCatalogueFile("en_US").texts.value(key);
        // Fewer than one text in five may equal the English one. With 100 keys, 19 equal texts
        // pass (95 < 100) and 20 fail, as 100 < 100 is false.
        QVERIFY2(sameAsEnglish * 5 < file.keys.size(),
                 qPrintable(QString::number(sameAsEnglish) + " texts are English"));
    }

    // The rows follow the fallback: the locale's own table, a table of the same language, English,
    // and at last the key itself.
    void lookup_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zh_CN setting") << "zh_CN"
                                       << "setting" << QStringLiteral("设置");
        QTest::newRow("en_US setting") << "en_US"
                                       << "setting"
                                       << "Settings";
        QTest::newRow("de_DE setting") << "de_DE"
                                       << "setting" << fileText("de_DE", "setting");
        // This key and network_error are in keysGermanLacks, so the German table cannot supply
        // them and the English text must come through.
        QTest::newRow("de_DE appVersion") << "de_DE"
                                          << "appVersion"
                                          << "Version";
        QTest::newRow("de_DE network_error") << "de_DE"
                                             << "network_error"
                                             << "Network error, please enable VPN and try again";
        // Chinese locales without a table take the traditional one: Hong Kong here, and below
        // Singapore, Macau and a bare zh.
        QTest::newRow("zh_HK encrypt") << "zh_HK"
                                       << "encrypt" << fileText("zh_TW", "encrypt");
        QTest::newRow("zh_HK setting") << "zh_HK"
                                       << "setting" << fileText("zh_TW", "setting");
        QTest::newRow("zh_SG product") << "zh_SG"
                                       << "product" << fileText("zh_TW", "product");
        QTest::newRow("zh_MO product") << "zh_MO"
                                       << "product" << fileText("zh_TW", "product");
        QTest::newRow("zh alone") << "zh"
                                  << "setting" << fileText("zh_TW", "setting");
        QTest::newRow("en_GB setting") << "en_GB"
                                       << "setting"
                                       << "Settings";
        QTest::newRow("en_AU login") << "en_AU"
                                     << "login"
                                     << "Sign In";
        // The region gives way to the language: es_MX reads es_ES, and pt_BR reads pt_PT.
        QTest::newRow("es_MX setting") << "es_MX"
                                       << "setting" << fileText("es_ES", "setting");
        QTest::newRow("pt_BR setting") << "pt_BR"
                                       << "setting" << fileText("pt_PT", "setting");
        // The catalogue has no Italian table, so English answers.
        QTest::newRow("it_IT setting") << "it_IT"
                                       << "setting"
                                       << "Settings";
        QTest::newRow("it_IT encrypt") << "it_IT"
                                       << "encrypt"
                                       << "Encrypt";
        QTest::newRow("fa_IR setting") << "fa_IR"
                                       << "setting" << fileText("fa_IR", "setting");
        // A key that no table knows comes back unchanged. The Chinese literals below pass through
        // in the same way.
        QTest::newRow("unknown key") << "de_DE"
                                     << "no_such_key"
                                     << "no_such_key";
        QTest::newRow("chinese literal") << "zh_CN" << QStringLiteral("快速导航网站地址")
                                         << QStringLiteral("快速导航网站地址");
        QTest::newRow("chinese literal in fa_IR")
            << "fa_IR" << QStringLiteral("快速导航网站地址") << QStringLiteral("快速导航网站地址");
        QTest::newRow("no locale") << ""
                                   << "setting"
                                   << "setting";
        for (const QString &locale : Messages::locales()) {
            // zh_TW lacks this key too and must end at the English text, not at the simplified
            // Chinese one.
            const QString expected = locale == u"zh_CN" ? fileText("zh_CN", "loading") : QStringLiteral("loading...");
            QTest::addRow("%s loading", qPrintable(locale)) << locale << "loading" << expected;
        }
    }
    void lookup()
    {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(Messages::catalogue().lookup(locale, key), expected);
    }

    // The translator reads only the tables a locale can reach, and finds in them what the
    // whole catalogue gives for every key.
    void localeReadsOnlyItsLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("tables");
        QTest::newRow("de_DE") << "de_DE" << QStringList{"de_DE", "en_US"};
        QTest::newRow("fa_IR") << "fa_IR" << QStringList{"en_US", "fa_IR"};
        // Chinese is the one language here with two tables, and both count as reachable besides
        // English.
        QTest::newRow("zh_HK") << "zh_HK" << QStringList{"en_US", "zh_CN", "zh_TW"};
        QTest::newRow("en_GB") << "en_GB" << QStringList{"en_US"};
        QTest::newRow("it_IT") << "it_IT" << QStringList{"en_US"};
        QTest::newRow("no locale") << "" << QStringList{"en_US"};
    }
    void localeReadsOnlyItsLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, tables);
        const Messages reachable = Messages::reachableFrom(locale);
        QStringList read = reachable.keys().keys();
        // Sorted because the rows list their tables alphabetically; the test is about which tables
        // are read, not their order.
        read.sort();
        QCOMPARE(read, tables);
        // Takes the en_US list because nothing is removed from it. The German list would leave out
        // the very keys that need the English table.
        for (const QString &key : expectedKeys(QStringLiteral("en_US")))
            QCOMPARE(reachable.lookup(locale, key), Messages::catalogue().lookup(locale, key));
    }

    // The Chinese tables differ, so the rows above really tell zh_TW from zh_CN.
    void traditionalChineseDiffersFromSimplified()
    {
        // Two missing texts would both be empty, hence equal, and would fail here as well.
        QVERIFY(fileText("zh_TW", "setting") != fileText("zh_CN", "setting"));
        QVERIFY(fileText("zh_TW", "product") != fileText("zh_CN", "product"));
    }

    void translatorFollowsTheCurrentLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("de_DE") << "de_DE"
                               << "setting" << fileText("de_DE", "setting") << false;
        QTest::newRow("zh_HK") << "zh_HK"
                               << "encrypt" << fileText("zh_TW", "encrypt") << false;
        QTest::newRow("fa_IR") << "fa_IR"
                               << "product" << fileText("fa_IR", "product") << true;
        QTest::newRow("it_IT") << "it_IT"
                               << "product"
                               << "Products" << false;
        QTest::newRow("unknown key") << "ja_JP"
                                     << "no_such_key"
                                     << "no_such_key" << false;
    }
    void translatorFollowsTheCurrentLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QFETCH(bool, rightToLeft);
        AppLocale *appLocale = AppLocale::instance();
        // QCoreApplication::translate, used below, asks only the translators installed in the
        // application.
        appLocale->install();
        // Moves to another locale first, because the one under test may already be current and
        // setting it again need not count as a change. The spy is created after this step, so it
        // sees only the second call.
        appLocale->setName(locale == u"en_US" ? "de_DE" : "en_US");
        QSignalSpy changed(appLocale, &AppLocale::changed);
        appLocale->setName(locale);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(translated(key), expected);
        // Takes the route of Qt's own translation calls, with a context name and a UTF-8 key, and
        // must give the same text as the direct call.
        QCOMPARE(QCoreApplication::translate("HomePage", key.toUtf8().constData()), expected);
        QCOMPARE(appLocale->isRightToLeft(), rightToLeft);
        // The direction belongs to the whole application, so the row after fa_IR also shows that
        // it returns to left-to-right.
        QCOMPARE(QGuiApplication::layoutDirection(), rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    }

    void rightToLeftLanguages_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("rightToLeft");
        // The language decides, not whether a table exists: of these only fa_IR has one. iw is the
        // older code for Hebrew.
        for (const char *locale : {"fa_IR", "ar_EG", "he_IL", "iw_IL", "ps_AF", "ur_PK"})
            QTest::newRow(locale) << locale << true;
        for (const char *locale : {"en_US", "zh_CN", "de_DE", "ru_RU", "zh_TW", "it_IT"})
            QTest::newRow(locale) << locale << false;
    }
    void rightToLeftLanguages()
    {
        QFETCH(QString, locale);
        QFETCH(bool, rightToLeft);
        QCOMPARE(AppLocale::isRightToLeftLanguage(locale), rightToLeft);
    }

    void systemLocaleNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("BCP 47") << "de-DE"
                                << "de_DE";
        QTest::newRow("POSIX with encoding") << "de_DE.UTF-8"
                                             << "de_DE";
        // The script between language and region is dropped; as zh_HK the name then leads to the
        // traditional table in lookup.
        QTest::newRow("script") << "zh-Hant-HK"
                                << "zh_HK";
        QTest::newRow("modifier") << "sr_RS@latin"
                                  << "sr_RS";
        // A region can be three digits instead of two letters and must be kept.
        QTest::newRow("numeric region") << "es-419"
                                        << "es_419";
        QTest::newRow("language alone") << "pt"
                                        << "pt";
        QTest::newRow("lower-case region") << "en_gb"
                                           << "en_GB";
        QTest::newRow("C") << "C"
                           << "";
        QTest::newRow("C.UTF-8") << "C.UTF-8"
                                 << "";
        QTest::newRow("POSIX") << "POSIX"
                               << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void systemLocaleNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(SystemLocale::normalized(name), expected);
    }

    void localeAssignments_data()
    {
        QTest::addColumn<QStringList>("assignments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("LANG") << QStringList{"LANG=de_DE.UTF-8"} << "de_DE";
        // The more specific variable wins over the general LANG.
        QTest::newRow("LC_MESSAGES over LANG") << QStringList{"LANG=en_US.UTF-8", "LC_MESSAGES=fr_FR.UTF-8"} << "fr_FR";
        // LANGUAGE can hold several names separated by colons, of which the first is taken.
        QTest::newRow("LANGUAGE first") << QStringList{"LANG=en_US.UTF-8", "LANGUAGE=ja_JP:en_US"} << "ja_JP";
        QTest::newRow("C LANG") << QStringList{"LANG=C.UTF-8"} << "";
        QTest::newRow("nothing") << QStringList{} << "";
    }
    void localeAssignments()
    {
        QFETCH(QStringList, assignments);
        QFETCH(QString, expected);
        QCOMPARE(SystemLocale::fromAssignments(assignments), expected);
    }

    // A stored locale is cleaned like a system name, so pt-BR becomes pt_BR. It does not become
    // pt_PT here; choosing a table is left to the lookup.
    void settingFixesTheStartLocale_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("expected");
        QTest::newRow("POSIX") << "de_DE"
                               << "de_DE";
        QTest::newRow("BCP 47") << "pt-BR"
                                << "pt_BR";
        QTest::newRow("with encoding") << "fa_IR.UTF-8"
                                       << "fa_IR";
    }
    void settingFixesTheStartLocale()
    {
        QFETCH(QString, setting);
        QFETCH(QString, expected);
        AppSettings::instance().set(AppSettings::Key::Locale, setting);
        QCOMPARE(AppLocale::startLocaleName(), expected);
        // Clears the shared setting so that this row's locale does not carry over into what runs
        // next.
        AppSettings::instance().set(AppSettings::Key::Locale, QString());
    }
};

// Creates the application object that the translator and layout checks need, then runs the private
// slots in the order of their declaration. The moc include must stay, because the class with
// Q_OBJECT is defined in this .cpp file.
QTEST_MAIN(CatalogueTest)
#include "tst_catalogue.moc"
