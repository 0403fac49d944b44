// Build tool: draws the hicolor theme's icon sizes from the window icon, so that the installed
// icons and the window's own stay one picture. Usage: kavrino-icon-sizes <folder> <size>...
// writes <folder>/<size>x<size>/apps/kavrino.png for each size, the theme's own layout.
//
// The icon is 32x32 pixel art: whole multiples are drawn with every pixel repeated, so edges
// stay sharp; other sizes are averaged down from the 8x picture.

#include <QDir>
#include <QImage>
#include <cstdio>
#include <cstdlib>

#include "app/resources/kavrino.xpm"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <folder> <size>...\n", argv[0]);
        return 2;
    }
    const QImage icon = QImage(kavrino_icon_xpm).convertToFormat(QImage::Format_ARGB32);
    if (icon.isNull() || icon.width() != icon.height()) {
        std::fprintf(stderr, "%s: the window icon did not load as a square picture\n", argv[0]);
        return 1;
    }
    const int side = icon.width();
    const QImage large = icon.scaled(side * 8, side * 8, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 1 || size > side * 8) {
            std::fprintf(stderr, "%s: size %s is not between 1 and %d\n", argv[0], argv[i], side * 8);
            return 2;
        }
        const QImage drawn = size % side == 0
                                 ? icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                 : large.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        if (!QDir().mkpath(folder) || !drawn.save(folder + QStringLiteral("/kavrino.png"), "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s/kavrino.png\n", argv[0], qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
