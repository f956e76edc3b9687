#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// The remote configuration as operators publish it: one JSON object whose members
// "versionCode", "versionName", "wg", "notifications" and "website" are texts; other
// members are ignored. The program stores "wg", "notifications" and "website" one after
// another as they pass, so a reading keeps the members read before the first bad one.
struct RemoteDocument {
    std::optional<QString> versionCode;
    std::optional<QString> versionName;
    std::optional<QString> wg;             // the WireGuard configuration text
    std::optional<QString> notifications;  // one notice per line
    std::optional<QString> website;        // a JSON array of {name, desc, url}, as a text

    // Why the document cannot be used, or empty when it can. Never quotes a value: "wg"
    // holds the tunnel's private key.
    QString problem;

    bool usable() const { return problem.isEmpty(); }

    // Reads the members in the order above and stops at the first that is missing or not
    // a text.
    static RemoteDocument parse(const QByteArray &json);

    // The document as compact JSON with its members in the order above.
    QByteArray toJson() const;
};

// What publishing checks beyond what the program needs: the website directory can only
// show "website" when it holds a JSON array of objects with the texts "name", "desc" and
// "url". Empty when the document may be published.
QString publishingProblem(const QByteArray &json);
