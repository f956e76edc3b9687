#pragma once
#include <QString>

// One named chat key as the key list stores it: the compact JSON text
// {"remark":"…","key":"…"}, "remark" first. The text is written by hand because a JSON
// object writer sorts its members; the escaping is the standard one (quote, backslash and
// control characters escaped, every other character written as it is).
struct KeyEntry {
    QString remark;
    QString key;

    QString toText() const;
    // An entry text that is not such an object gives empty members.
    static KeyEntry fromText(const QString &text);
};
