#pragma once
#include <QQuickImageProvider>

// A PNG or JPEG picture of the assets, decoded at the size asked for:
// "image://asset/<file>". Read by the format its name says, with Qt's built-in decoder:
// a plain qrc: source makes Qt load every image plugin on the machine (TIFF, WebP, MNG…)
// to ask each whether it knows the file, which costs start-up time and memory.
class AssetPictureProvider : public QQuickImageProvider
{
public:
    AssetPictureProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
