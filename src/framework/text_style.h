#pragma once
#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One text style of a theme: a font size and a colour in the theme's font family.
// Pages write "font: Theme.bodyMedium.font; color: Theme.bodyMedium.color".
class TextStyle
{
    Q_GADGET
    QML_VALUE_TYPE(textStyle)
    Q_PROPERTY(int pixelSize MEMBER pixelSize)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(QString family MEMBER family)
    Q_PROPERTY(QFont font READ font)

public:
    int pixelSize = 14;
    QColor color;
    QString family;

    QFont font() const
    {
        QFont styled(family);
        styled.setPixelSize(pixelSize);
        return styled;
    }
    bool operator==(const TextStyle &other) const = default;
};
