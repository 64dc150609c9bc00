// Renders the application icon and the player-count badges into the folder given as the
// first argument: corvanebrk_app.png, badge1.gif to badge40.gif, badge_over_40.gif, and the
// icon for the desktop's icon theme as hicolor/SIZExSIZE/apps/corvane.png.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>

#include "tools/badge-images/Artwork.h"
#include "tools/badge-images/GifWriter.h"

using namespace corvane::art;

namespace {

bool savePng(const QImage& image, const QString& path) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !image.save(path, "PNG")) {
        std::fprintf(stderr, "badge-images: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool saveGif(const QImage& image, const QString& path) {
    if (!writeGif(image, path)) {
        std::fprintf(stderr, "badge-images: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);  // fonts need the GUI side, offscreen is enough
    if (argc != 2) {
        std::fprintf(stderr, "usage: badge-images OUTPUT-FOLDER\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "badge-images: cannot make %s\n", argv[1]);
        return 1;
    }
    bool ok = savePng(applicationIcon(128), out + "/corvanebrk_app.png");
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        ok = savePng(applicationIcon(size),
                     QString("%1/hicolor/%2x%2/apps/corvane.png").arg(out).arg(size)) &&
             ok;
    }
    for (int n = 1; n <= 40; ++n) {
        ok = saveGif(badgeImage(QString::number(n)), QString("%1/badge%2.gif").arg(out).arg(n)) &&
             ok;
    }
    ok = saveGif(badgeImage("40+"), out + "/badge_over_40.gif") && ok;
    return ok ? 0 : 1;
}
