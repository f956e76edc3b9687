#pragma once
#include <QString>
#include <QUrl>

// The one way the program hands an address to the system browser. Addresses come from
// the network (the website directory), so only http and https ever leave the program:
// a "file:", "javascript:" or custom-scheme address could open a local file or start
// another program.
namespace ExternalLinks {

// True for an http or https address with a host.
bool isBrowsable(const QUrl &url);

// Opens the address in the system browser; anything else is ignored with a line in the
// debug log. True when it was handed over and the system took it.
bool open(const QString &address);

}  // namespace ExternalLinks
