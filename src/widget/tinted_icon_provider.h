#pragma once
#include <QQuickImageProvider>

// Draws an SVG picture of the assets in one colour: "image://tinted/<file>?color=<colour>".
// Done on the CPU so that icons show with every scene-graph backend, the software one too.
class TintedIconProvider : public QQuickImageProvider
{
public:
    TintedIconProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
