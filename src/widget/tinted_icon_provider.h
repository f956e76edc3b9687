#pragma once
#include <QQuickImageProvider>

// The resource path of a bundled asset named by a page ("ic_copy.svg"), or "" when the
// name is not a plain file name: no name may lead out of the assets folder.
QString assetPath(const QString &name);

// Draws an SVG picture of the assets in one colour: "image://tinted/<file>?color=<colour>".
// Done on the CPU so that icons show with every scene-graph backend, the software one too.
class TintedIconProvider : public QQuickImageProvider
{
public:
    TintedIconProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
