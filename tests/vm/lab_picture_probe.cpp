// What the lab's picture test runs inside the guest (copied in): Qt's software rasteriser
// blends a translucent picture whose pixels begin a mapping right after an unmapped page,
// as a picture of 64 KiB or more does in the program (malloc maps it alone). With AVX2,
// Qt reads the first pixels of a row with a masked load that starts up to seven pixels
// before the picture, the lanes before it masked off: a processor reads nothing there, so
// nothing may fault. Drawn at eight offsets, so that one of them needs that start.
// Exits 0 with "drawn" when every blend is right; a fault ends it with SIGSEGV.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    constexpr int width = 64;
    constexpr int height = 8;
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t bytes = width * height * 4;
    const std::size_t mapped = page + (bytes + page - 1) / page * page;
    auto *area = static_cast<uchar *>(
        mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (area == MAP_FAILED || munmap(area, page) != 0) {
        std::perror("mmap");
        return 2;
    }
    uchar *pixels = area + page;  // the page before is unmapped now
    QImage picture(pixels, width, height, width * 4, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(40, 80, 120, 128));

    // The same picture in memory of Qt's own: what the blend must give.
    const QImage reference = picture.copy();
    const auto drawnAt = [](const QImage &source, int x) {
        QImage canvas(width + 16, height, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        painter.drawImage(QPoint(x, 0), source);
        painter.end();
        return canvas;
    };
    for (int x = 0; x < 8; ++x) {
        if (drawnAt(picture, x) != drawnAt(reference, x)) {
            std::printf("drawn wrong at offset %d\n", x);
            return 1;
        }
    }
    std::printf("drawn\n");
    return 0;
}
