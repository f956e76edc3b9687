#pragma once
#include <QQuickImageProvider>

// A PNG or JPEG picture of the assets, decoded at the size asked for:
// "image://asset/<file>". Read by the format its name says, with Qt's built-in decoder:
// a plain qrc: source makes Qt load every image plugin on the machine (TIFF, WebP, MNG…)
// to ask each whether it knows the file, which costs start-up time and memory.
//
// A picture may ship smaller copies, "<name>.<width>w.<format>" (background.360w.png): the
// smallest copy at least as wide as asked is decoded instead of scaling the full picture
// down, which costs several times the decoding.
//
// "image://asset/<file>?over=<colour>&opacity=<0..1>" lays the picture, faded to the
// opacity, over the colour once when decoding: an opaque picture is a plain copy for the
// software renderer each time the area is redrawn (the glow ring redraws it every frame),
// where a translucent one is blended again each time.
class AssetPictureProvider : public QQuickImageProvider
{
public:
    AssetPictureProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
