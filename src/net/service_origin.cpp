#include "service_origin.h"

QString serviceOrigin(QString setting)
{
    while (setting.endsWith(u'/'))
        setting.chop(1);
    return setting;
}
