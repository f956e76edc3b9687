/*
 * Gives the catalogue tests their own view of the translation tables: the keys each table must
 * hold, and a reader that takes a locale's JSON file straight from the resources. expectedKeys
 * starts from the full list, takes out what the locale leaves to other tables and puts the
 * program's notices at the end. readCatalogueFile returns the parsed texts together with their
 * keys in written order, so that a test can compare the two lists entry by entry, and fileText
 * uses it to fetch a single text. The key lists are constant and no result is kept, so each read
 * opens and parses the file again.
 */
#pragma once
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The translation keys in catalogue order, as the pages name them.
inline const QStringList allKeys{"appName",
                                 "forgotPassword",
                                 "signUp",
                                 "login",
                                 "accountServiceCenter",
                                 "inputEmail",
                                 "inputPassword",
                                 "resetPassword",
                                 "dontHaveAnAccount",
                                 "alreadyHaveAnAccount",
                                 "retypePassword",
                                 "input_username",
                                 "input_code",
                                 "send_code",
                                 "countdown",
                                 "registerSuccess",
                                 "send_code_success",
                                 "password_dismatch",
                                 "resetPasswordSuccess",
                                 "connected",
                                 "disconnected",
                                 "product",
                                 "vpn_des",
                                 "temp_mail",
                                 "temp_mail_des",
                                 "ip_location",
                                 "ip_location_des",
                                 "encrypt_chat",
                                 "encrypt_chat_des",
                                 "speedtest",
                                 "youtube_test",
                                 "setting",
                                 "can_not_empty",
                                 "copy_success",
                                 "random_email",
                                 "reset_email_name",
                                 "start_receive_mail",
                                 "stop_receive_mail",
                                 "mail_detail",
                                 "attachments",
                                 "enter",
                                 "encrypt",
                                 "decrypt",
                                 "secret_detail",
                                 "delete_key",
                                 "delete_key_qa",
                                 "input_remark",
                                 "select_secret_length",
                                 "inputKey",
                                 "input_correct_key",
                                 "save",
                                 "secret_list",
                                 "create_new_key",
                                 "copy_key_success",
                                 "copy_key",
                                 "result",
                                 "appVersion",
                                 "need_update",
                                 "no_update",
                                 "select_node_first",
                                 "network_error",
                                 "loading"};

// Keys of the program's own notices, in every locale after the others.
inline const QStringList ownKeys{"no_secure_storage",
                                 "probe_failed",
                                 "probe_incomplete",
                                 "account_unreadable_answer",
                                 "remote_image_not_loaded",
                                 "tunnel_service_missing",
                                 "tunnel_not_allowed",
                                 "tunnel_no_answer",
                                 "tunnel_config_refused",
                                 "tunnel_firewall_failed",
                                 "tunnel_wireguard_missing",
                                 "tunnel_dns_failed",
                                 "tunnel_failed",
                                 "tunnel_service_other_version",
                                 "start_at_login",
                                 "start_at_login_des",
                                 "allow_local_network",
                                 "allow_local_network_des",
                                 "block_without_vpn",
                                 "block_without_vpn_des",
                                 "tray_connecting",
                                 "tray_connect",
                                 "tray_disconnect",
                                 "tray_show_window",
                                 "tray_quit",
                                 "figure_duration",
                                 "figure_handshake",
                                 "figure_received",
                                 "figure_sent",
                                 "figure_rate",
                                 "figure_handshake_age",
                                 "connection_unstable",
                                 "switch_servers_when_lost",
                                 "switch_servers_when_lost_des",
                                 "desktop_notifications",
                                 "desktop_notifications_des",
                                 "tunnel_lost_reconnecting",
                                 "tunnel_trying_server",
                                 "tunnel_switched_server",
                                 "notice_tunnel_lost",
                                 "notice_tunnel_back",
                                 "notice_tunnel_switched",
                                 "notice_tunnel_blocked",
                                 "no_provider_configured",
                                 "own_server_too_large",
                                 "own_server_not_text",
                                 "own_server_invalid",
                                 "own_server_unreadable",
                                 "own_server_added",
                                 "my_servers",
                                 "add_own_server",
                                 "own_servers_empty",
                                 "rename",
                                 "delete",
                                 "own_server_delete_confirm",
                                 "export_diagnostics",
                                 "export_diagnostics_des",
                                 "diagnostics_intro",
                                 "diagnostics_gathering",
                                 "diagnostics_saved",
                                 "diagnostics_not_saved",
                                 "open_link_title",
                                 "key_list_empty",
                                 "mailbox_empty",
                                 "a11y_back",
                                 "a11y_notifications",
                                 "a11y_copy",
                                 "a11y_paste",
                                 "a11y_refresh",
                                 "a11y_show_password",
                                 "a11y_hide_password",
                                 "a11y_open",
                                 "a11y_random_key",
                                 "a11y_mail_domain",
                                 "a11y_key_length",
                                 "split_tunnel",
                                 "split_tunnel_des",
                                 "split_tunnel_off",
                                 "split_tunnel_off_des",
                                 "split_tunnel_exclude",
                                 "split_tunnel_exclude_des",
                                 "split_tunnel_only",
                                 "split_tunnel_only_des",
                                 "split_tunnel_blocking_note",
                                 "split_tunnel_search",
                                 "split_tunnel_apps",
                                 "split_tunnel_no_apps",
                                 "check_for_leaks",
                                 "leak_check_running",
                                 "leak_check_not_connected",
                                 "leak_check_clean",
                                 "leak_check_leak",
                                 "leak_check_unsure",
                                 "leak_check_probes_clean",
                                 "leak_check_probes_leak",
                                 "leak_check_probes_failed",
                                 "leak_check_address_clean",
                                 "leak_check_address_leak",
                                 "leak_check_address_unsure",
                                 "leak_check_address_failed",
                                 "leak_check_dns_clean",
                                 "leak_check_dns_leak",
                                 "leak_check_dns_failed",
                                 "leak_check_advice_leak",
                                 "leak_check_advice_unsure",
                                 "split_tunnel_caught"};

// The keys German leaves to American English.
inline const QStringList keysGermanLacks{
    "input_correct_key", "save",        "secret_list", "create_new_key",    "copy_key_success", "copy_key", "result",
    "appVersion",        "need_update", "no_update",   "select_node_first", "network_error",    "loading"};

// The keys a locale's table must hold, in catalogue order.
inline QStringList expectedKeys(const QString &locale)
{
    // Works on a copy, since the shared list must stay whole for the next locale. Removing entries
    // leaves the order of the rest alone, which the comparison with a file relies on.
    QStringList keys = allKeys;
    // Of the 62 catalogue keys fr_FR keeps 61, and zh_TW loses "loading" as well. A name without a
    // table of its own, such as zh_HK, also takes this branch, as nothing here checks that the
    // locale exists.
    if (locale != u"zh_CN" && locale != u"en_US")
        keys.removeAll(QStringLiteral("loading"));
    // The German gaps are the last thirteen entries of allKeys, so 49 keys remain and "inputKey"
    // is the last of them. "loading" is in both removals; removing an absent key changes nothing,
    // so their order does not matter.
    if (locale == u"de_DE")
        for (const QString &key : keysGermanLacks)
            keys.removeAll(key);
    // Added after the removals and in full, so German has to hold all of these too. A new notice
    // is therefore due in every locale's file at once.
    return keys + ownKeys;
}

// A locale's data file as shipped in the resources, read on its own (not through the
// catalogue), with its keys in file order.
struct CatalogueFile {
    // Holds the same keys as texts, each one once; only the order differs.
    QStringList keys;
    // Values keep whatever JSON type the file gives them. The reader does not check that they are
    // strings, so a caller has to.
    QJsonObject texts;
    // Tells an unusable file from one that holds just {}, since keys and texts are empty in both
    // cases.
    bool valid = false;
};

// Loads the bytes, parses them, then looks up each key's place in those same bytes. If loading or
// parsing fails, the result is a default CatalogueFile without a reason, so check valid before
// drawing conclusions from the lists.
inline CatalogueFile readCatalogueFile(const QString &locale)
{
    // The name goes into the path unchanged, with no step to a related table: zh_HK asks for
    // zh_HK.json, not zh_TW.json.
    QFile file(QStringLiteral(":/Velmora/assets/i18n/%1.json").arg(locale));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Needed twice: for the parser, and again for the scan after the parsed object has lost the
    // written order.
    const QByteArray bytes = file.readAll();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Well-formed JSON is not enough: a root array such as ["a"] parses without an error but has
    // no keys, so it is refused too.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    // The values follow the field order of CatalogueFile, so reordering its fields means changing
    // this line.
    CatalogueFile result{{}, document.object(), true};
    // QJsonObject sorts its keys; the file order is found by scanning the text.
    QList<std::pair<qsizetype, QString>> positions;
    // The quotes and the colon make the match exact: "copy_key": is not found within
    // "copy_key_success":. Quotes inside a text are escaped, so a text that mentions a key does
    // not match either. The pattern allows no space before the colon; a key spelled that way gets
    // position -1 and sorts to the front.
    for (const QString &key : result.texts.keys())
        positions.append({bytes.indexOf("\"" + key.toUtf8() + "\":"), key});
    // Pairs compare by position first. For {"b":"x","a":"y"} the loop collects (9, a) and (1, b),
    // and sorting gives b, a.
    std::sort(positions.begin(), positions.end());
    for (const auto &[position, key] : positions)
        result.keys.append(key);
    return result;
}

// Supplies expected texts from the shipped file, so that rewording a translation needs no change
// in a test. A missing file, a missing key and a value that is not a string all come back as an
// empty QString without any error.
inline QString fileText(const QString &locale, const QString &key)
{
    return readCatalogueFile(locale).texts.value(key).toString();
}
