#pragma once
#include <QString>

// An outside service's origin as its setting gives it ("https://host[:port]"). The setting
// may end in "/" (an operator profile may write it so): without any, so that a path joined
// to it ("/geoip", "/api/v1/") and the origin quoted in a header come out right.
QString serviceOrigin(QString setting);
