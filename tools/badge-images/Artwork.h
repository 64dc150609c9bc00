// The artwork of the program's images: the application icon (a raven's head on a shield,
// behind it a sight ring) and the player-count badges (a red disc with a white rim).
#pragma once

#include <QImage>
#include <QString>

namespace corvane::art {

// The icon drawn at size by size pixels, on a transparent ground.
QImage applicationIcon(int size);

// The badge with its text ("1" to "40", "40+"): 47 by 48 pixels, the rectangle the badge
// is drawn into on the 128-pixel icon, so it is shown unscaled.
QImage badgeImage(const QString& text);

}  // namespace corvane::art
