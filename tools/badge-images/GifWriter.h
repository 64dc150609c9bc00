// A small GIF89a encoder for the badge images: Qt reads GIF but cannot write it.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace corvane::art {

// The image as a single-frame GIF: at most 255 colours (the colour channels are cut to
// fewer bits until they fit), pixels under half opacity become the one transparent index.
QByteArray gifFromImage(const QImage& image);

bool writeGif(const QImage& image, const QString& path);

}  // namespace corvane::art
