#pragma once
#include <QObject>

// Whether the desktop is in dark mode, and when that changes. The theme follows it while
// the user has chosen "follow the system".
class SystemAppearance : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isDark() const = 0;

    // This platform's source, following the desktop from now on.
    static SystemAppearance *create(QObject *parent);

signals:
    void darkChanged(bool dark);
};
