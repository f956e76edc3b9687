#pragma once
#include <QString>

// The command line speaks English in every locale; the window says the same in the user's
// language. A catalogue key's en_US text, with `detail` in its "%1" when it has one.
QString inEnglish(const QString &key, const QString &detail = {});
