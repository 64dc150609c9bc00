#include "tools/badge-images/GifWriter.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace corvane::art {

namespace {

constexpr int maxCodes = 4096;  // LZW codes are at most 12 bits wide

// Writes codes of varying width, least significant bit first, in sub-blocks of up to 255.
class CodeWriter {
  public:
    explicit CodeWriter(QByteArray& out) : out_(out) {}

    void put(int code, int width) {
        bits_ |= std::uint32_t(code) << count_;
        count_ += width;
        while (count_ >= 8) {
            byte(char(bits_ & 0xff));
            bits_ >>= 8;
            count_ -= 8;
        }
    }

    void finish() {
        if (count_ > 0) byte(char(bits_ & 0xff));
        flushBlock();
        out_.append('\0');
    }

  private:
    void byte(char b) {
        block_.append(b);
        if (block_.size() == 255) flushBlock();
    }
    void flushBlock() {
        if (block_.isEmpty()) return;
        out_.append(char(block_.size()));
        out_.append(block_);
        block_.clear();
    }

    QByteArray& out_;
    QByteArray block_;
    std::uint32_t bits_ = 0;
    int count_ = 0;
};

void lzwEncode(const std::vector<std::uint8_t>& indices, int minCodeSize, QByteArray& out) {
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    // dictionary[prefix * 256 + next] is the code of that string, 0 when there is none.
    std::vector<std::uint16_t> dictionary(std::size_t(maxCodes) * 256, 0);
    int width = minCodeSize + 1;
    int next = end + 1;
    CodeWriter writer(out);
    out.append(char(minCodeSize));
    writer.put(clear, width);
    int prefix = indices.front();
    for (std::size_t i = 1; i < indices.size(); ++i) {
        const std::size_t key = std::size_t(prefix) * 256 + indices[i];
        if (dictionary[key] != 0) {
            prefix = dictionary[key];
            continue;
        }
        writer.put(prefix, width);
        dictionary[key] = std::uint16_t(next);
        // The decoder widens its codes once the next free code no longer fits.
        if (next == (1 << width) && width < 12) ++width;
        if (++next == maxCodes) {
            writer.put(clear, width);
            std::fill(dictionary.begin(), dictionary.end(), 0);
            width = minCodeSize + 1;
            next = end + 1;
        }
        prefix = indices[i];
    }
    writer.put(prefix, width);
    writer.put(end, width);
    writer.finish();
}

void putShort(QByteArray& out, int value) {
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

// The colour a pixel keeps when each channel is cut to `bits` bits: the middle of its step.
QRgb reduced(QRgb colour, int bits) {
    if (bits == 8) return colour & 0xffffff;
    auto cut = [bits](int c) {
        const int shift = 8 - bits;
        return ((c >> shift) << shift) | (1 << (shift - 1));
    };
    return qRgb(cut(qRed(colour)), cut(qGreen(colour)), cut(qBlue(colour)));
}

}  // namespace

QByteArray gifFromImage(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    if (w <= 0 || h <= 0 || w > 0xffff || h > 0xffff) return {};

    // Fewest bits cut that leave at most 255 colours; index 0 is the transparent one.
    std::map<QRgb, int> palette;
    for (int bits = 8; bits >= 1; --bits) {
        palette.clear();
        for (int y = 0; y < h && palette.size() <= 255; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                if (qAlpha(line[x]) >= 128) palette.emplace(reduced(line[x], bits), 0);
            }
        }
        if (palette.size() <= 255) {
            int index = 1;
            for (auto& entry : palette) entry.second = index++;
            std::vector<std::uint8_t> indices;
            indices.reserve(std::size_t(w) * std::size_t(h));
            for (int y = 0; y < h; ++y) {
                const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = 0; x < w; ++x) {
                    indices.push_back(
                        qAlpha(line[x]) >= 128 ? std::uint8_t(palette[reduced(line[x], bits)]) : 0);
                }
            }
            int tableBits = 1;  // the table holds 2^tableBits entries
            while ((1 << tableBits) < index) ++tableBits;

            QByteArray out("GIF89a");
            putShort(out, w);
            putShort(out, h);
            out.append(char(0x80 | 0x70 | (tableBits - 1)));  // global table, 8-bit colour
            out.append('\0');                                 // background: transparent
            out.append('\0');                                 // square pixels
            QByteArray table(3 * (1 << tableBits), '\0');
            for (const auto& [colour, i] : palette) {
                table[3 * i] = char(qRed(colour));
                table[3 * i + 1] = char(qGreen(colour));
                table[3 * i + 2] = char(qBlue(colour));
            }
            out.append(table);
            // Graphic control extension: no disposal, transparent index 0.
            out.append("\x21\xf9\x04\x01\x00\x00\x00\x00", 8);
            out.append(',');
            putShort(out, 0);
            putShort(out, 0);
            putShort(out, w);
            putShort(out, h);
            out.append('\0');
            lzwEncode(indices, std::max(2, tableBits), out);
            out.append(';');
            return out;
        }
    }
    return {};  // not reached: one bit a channel leaves eight colours
}

bool writeGif(const QImage& image, const QString& path) {
    const QByteArray data = gifFromImage(image);
    if (data.isEmpty()) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(data);
    return file.commit();
}

}  // namespace corvane::art
