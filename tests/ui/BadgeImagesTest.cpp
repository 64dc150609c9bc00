// The generated icon and badge images as the program finds them, the badged application
// icon the desktop front end draws from them, and the GIF encoder that writes the badges.
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QRandomGenerator>
#include <QtTest>

#include "app/ApplicationBadge.h"
#include "common/PreferenceStore.h"
#include "frontends/qt/QtPlatform.h"
#include "tools/badge-images/GifWriter.h"

using namespace corvane;

namespace {

// The badge's rectangle on the 128-pixel canvas, counted from the top edge.
const QRect badgeArea(78, 76, 47, 48);

// Joins the platform's resource folder and a bare file name such as "badge7.gif". A missing file
// is not reported here: the QImage loaded from the path is simply null.
QString resource(const std::string& name) {
    return QString::fromStdString(ui::QtPlatform::resourceFolder() + "/" + name);
}

// Reads back the application-wide window icon that updateApplicationBadge sets. The conversion
// matters because QImage counts pictures of different formats as unequal, even when their pixels
// match.
QImage currentIcon() {
    return QApplication::windowIcon().pixmap(128, 128).toImage().convertToFormat(
        QImage::Format_ARGB32);
}

// Decodes with Qt's GIF reader, so the encoder is held to what another implementation understands.
// Bytes that Qt can't read give a null image, which fails the caller's comparison.
QImage roundTrip(const QImage& image) {
    const QByteArray gif = art::gifFromImage(image);
    return QImage::fromData(gif, "GIF").convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

// The tests share one platform, and the window icon outlives each of them. A test that looks at
// the icon therefore sets a count of its own first and does not rely on the order of the slots.
class BadgeImagesTest : public QObject {
    Q_OBJECT

  private:
    // Declared before platform, which is constructed from it: members are built in declaration
    // order.
    MemoryPreferenceStore preferences;
    ui::QtPlatform platform{preferences};

  private slots:
    void everyCountFindsAReadableBadge_data() {
        QTest::addColumn<int>("count");
        // The rows run past 40 to cover both sides of the limit: 40 is the last count with a badge
        // of its own, and 41 to 45 share one.
        for (int n = 1; n <= 45; ++n) QTest::addRow("%d", n) << n;
    }
    void everyCountFindsAReadableBadge() {
        QFETCH(int, count);
        const BadgedIcon icon = badgedIconFor(count);
        const QImage badge(resource(icon.badgeResource));
        QVERIFY2(!badge.isNull(), qPrintable(resource(icon.badgeResource)));
        QCOMPARE(badge.size(), QSize(badgeArea.width(), badgeArea.height()));
        // A disc: see-through corners, an opaque middle.
        QCOMPARE(qAlpha(badge.pixel(0, 0)), 0);
        // The middle of a 47 by 48 image: 47 / 2 = 23 and 48 / 2 = 24 in whole numbers.
        QCOMPARE(qAlpha(badge.pixel(23, 24)), 255);
        if (count > 40) {
            QCOMPARE(badge, QImage(resource("badge_over_40.gif")));
        } else {
            QVERIFY(badge != QImage(resource("badge_over_40.gif")));
        }
    }

    void theBadgesAreAllDifferent() {
        QList<QImage> seen;
        // Stops at 41, the first count with the shared badge. A 42 would load the same picture
        // again and fail.
        for (int n = 1; n <= 41; ++n) {
            const QImage badge(resource(badgedIconFor(n).badgeResource));
            // Compares with every earlier badge, not just the previous one. Two files that fail to
            // load would be caught too, since two null images are equal.
            for (const QImage& other : seen)
                QVERIFY2(badge != other, qPrintable(QString::number(n)));
            seen.append(badge);
        }
    }

    void theIconIsA128PixelImage() {
        const QImage icon(resource(std::string(applicationIconResource)));
        QCOMPARE(icon.size(), QSize(128, 128));
        QVERIFY(icon.hasAlphaChannel());
    }

    void aCountPutsItsBadgeInTheLowerRightOnly() {
        // Puts the plain icon in place whatever an earlier test left, so that it can serve as the
        // reference below.
        updateApplicationBadge(platform, 0);
        const QImage plain = currentIcon();
        QCOMPARE(plain, QImage(resource(std::string(applicationIconResource)))
                            .convertToFormat(QImage::Format_ARGB32));

        updateApplicationBadge(platform, 7);
        const QImage badged = currentIcon();
        QVERIFY(badged.copy(badgeArea) != plain.copy(badgeArea));
        // Everything outside the badge's rectangle is the plain icon.
        QCOMPARE(badged.copy(0, 0, 128, badgeArea.top()), plain.copy(0, 0, 128, badgeArea.top()));
        // The strip left of the badge is columns 0 to 77 at full height; the one above it is rows
        // 0 to 75.
        QCOMPARE(badged.copy(0, 0, badgeArea.left(), 128), plain.copy(0, 0, badgeArea.left(), 128));
        // The middle of the badge shows the badge's own pixel.
        const QImage badge = QImage(resource("badge7.gif")).convertToFormat(QImage::Format_ARGB32);
        // Badge pixel (23, 24) lands on canvas pixel (78 + 23, 76 + 24) = (101, 100). An exact
        // match needs the badge drawn unscaled, and opaque there, so that no icon colour mixes in.
        QCOMPARE(badged.pixel(badgeArea.topLeft() + QPoint(23, 24)), badge.pixel(23, 24));

        updateApplicationBadge(platform, 64);
        QVERIFY(currentIcon().copy(badgeArea) != badged.copy(badgeArea));

        // Zero and below take the badge away again.
        updateApplicationBadge(platform, 0);
        QCOMPARE(currentIcon(), plain);
        // Sets a badge first, so that -3 has something to take away; straight after the 0 the icon
        // would already be plain.
        updateApplicationBadge(platform, 9);
        updateApplicationBadge(platform, -3);
        QCOMPARE(currentIcon(), plain);
    }

    // Every poll asks for its count's icon: the same count leaves the icon that is set.
    void theSameCountAgainLeavesTheIconAlone() {
        updateApplicationBadge(platform, 5);
        // The cache key tells one QIcon from another even when they look the same, so it shows a
        // needless replacement that comparing pixels would miss.
        const qint64 five = QApplication::windowIcon().cacheKey();
        updateApplicationBadge(platform, 5);
        QCOMPARE(QApplication::windowIcon().cacheKey(), five);
        // Shows that the key does change with a new icon; without this the equality above would
        // prove little.
        updateApplicationBadge(platform, 6);
        QVERIFY(QApplication::windowIcon().cacheKey() != five);
    }

    // Up to 255 colours come back exactly; random pixels fill the LZW table many times
    // over, so its resets are crossed too.
    void aGifOfFewColoursReadsBackExactly_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("colours");
        QTest::addRow("one pixel") << QSize(1, 1) << 1;
        QTest::addRow("one colour, long runs") << QSize(400, 300) << 1;
        QTest::addRow("two colours") << QSize(97, 61) << 2;
        // The most colours that come back exactly: a GIF colour table holds 256 entries, and one
        // is left for transparency.
        QTest::addRow("255 colours") << QSize(300, 300) << 255;
    }
    void aGifOfFewColoursReadsBackExactly() {
        QFETCH(QSize, size);
        QFETCH(int, colours);
        // A fixed seed gives the same pixels on each run, so a failure can be repeated.
        QRandomGenerator random(42);
        QList<QRgb> palette;
        // Red is i itself, so no two entries are equal. Entry 10, for example, is (10, 245, 114),
        // as 370 % 256 = 114.
        for (int i = 0; i < colours; ++i) palette.append(qRgb(i, 255 - i, (i * 37) % 256));
        QImage image(size, QImage::Format_ARGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, palette[random.bounded(colours)]);
        QCOMPARE(roundTrip(image), image);
    }

    void aGifOfManyColoursKeepsThemClose() {
        QRandomGenerator random(7);
        QImage image(120, 80, QImage::Format_ARGB32);
        // Fills 9600 pixels with nearly as many colours, far more than a GIF table can hold, so
        // the encoder has to approximate. Setting the top byte keeps each pixel opaque; a random
        // alpha could turn it transparent.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, random.generate() | 0xff000000u);
        const QImage back = roundTrip(image);
        QCOMPARE(back.size(), image.size());
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb a = image.pixel(x, y), b = back.pixel(x, y);
                // The limit holds for each channel separately: a red of 100 may come back as
                // anything from 68 to 132.
                QVERIFY(std::abs(qRed(a) - qRed(b)) <= 32 &&
                        std::abs(qGreen(a) - qGreen(b)) <= 32 &&
                        std::abs(qBlue(a) - qBlue(b)) <= 32);
            }
        }
    }

    void halfTransparentPixelsBecomeTheTransparentIndex() {
        QImage image(4, 1, QImage::Format_ARGB32);
        image.setPixel(0, 0, qRgba(200, 10, 10, 255));
        // GIF has no partial transparency, so alpha is cut in two: 128 is the lowest value that
        // stays opaque and 127 the highest that becomes transparent.
        image.setPixel(1, 0, qRgba(200, 10, 10, 128));
        image.setPixel(2, 0, qRgba(200, 10, 10, 127));
        image.setPixel(3, 0, qRgba(0, 0, 0, 0));
        const QImage back = roundTrip(image);
        QCOMPARE(qAlpha(back.pixel(0, 0)), 255);
        QCOMPARE(qAlpha(back.pixel(1, 0)), 255);
        QCOMPARE(qAlpha(back.pixel(2, 0)), 0);
        QCOMPARE(qAlpha(back.pixel(3, 0)), 0);
        QCOMPARE(qRgb(qRed(back.pixel(0, 0)), qGreen(back.pixel(0, 0)), qBlue(back.pixel(0, 0))),
                 qRgb(200, 10, 10));
    }
};

QTEST_MAIN(BadgeImagesTest)
#include "BadgeImagesTest.moc"
