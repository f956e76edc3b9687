#pragma once
#include <QString>
#include <optional>

// A picture written into a mail (a "data:image/…;base64," address) made safe to draw. The
// renderer would hand such bytes to whichever image decoder claims them, so an SVG declared
// as PNG reached the SVG decoder. Here the declared type chooses the one decoder allowed
// (PNG, JPEG or GIF; the bytes never choose), within limits of size (4 MiB, 4096 pixels a
// side), and the picture drawn is a new PNG made from the decoded pixels (an animated
// GIF's first frame).
namespace InlineImage {

// The safe data address for `src`, or nullopt when it is not such a picture or fails.
std::optional<QString> safeDataUrl(const QString &src);

}  // namespace InlineImage
