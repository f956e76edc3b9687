#pragma once
#include <QQuickImageProvider>

// "image://appicon/<icon>": an application's icon as its desktop entry names it, drawn at
// the size the page asks for: an absolute path is read as a file, anything else is looked
// up in the icon theme (and, as the entry format allows, in the pixmaps folders). An icon
// that cannot be found is a transparent picture, so the row keeps its layout.
class AppIconProvider : public QQuickImageProvider
{
public:
    static inline const QString name = QStringLiteral("appicon");

    AppIconProvider();
    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override;
};
