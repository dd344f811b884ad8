// A record's pictures are measured from their headers and decoded only within the budget: a picture whose
// header promises more pixels than the budget holds is the placeholder, or a baseline JPEG decoded at a
// fraction of its size; what is decoded comes in the format the screen's pixmaps hold.
#include "recordview/RecordPictures.h"
#include "HostileCorpus.h"

#include <QBuffer>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Encodes the image in memory through QImageWriter, so every case builds its bytes without
// touching files; the progressive flag matters only to writers that can scan progressively.
QByteArray encoded(const QImage& image, const char* format, bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// Filling the image gives every pixel a defined colour, so the encoders produce the same bytes on
// each run.
QImage filled(int width, int height, QImage::Format format = QImage::Format_RGB32) {
    QImage image(width, height, format);
    image.fill(Qt::darkCyan);
    return image;
}

// A baseline JPEG of 16 x 16 whose frame header says side x side.
QByteArray baselineJpeg(int side) {
    QByteArray bytes = encoded(filled(16, 16), "JPEG");
    // Finds the first SOF0 marker (FF C0). After it come the two-byte length and the one-byte
    // precision, then the big-endian height at i+5..6 and width at i+7..8. For 5700 the bytes are
    // 0x16 and 0x44 (22 × 256 + 68). The i + 8 bound keeps all four writes inside the array. The
    // scan data still encodes 16 x 16, so only the header claims the larger size.
    for (qsizetype i = 0; i + 8 < bytes.size(); ++i) {
        if (uchar(bytes[i]) == 0xFF && uchar(bytes[i + 1]) == 0xC0) {
            bytes[i + 5] = char(side >> 8);
            bytes[i + 6] = char(side & 0xFF);
            bytes[i + 7] = char(side >> 8);
            bytes[i + 8] = char(side & 0xFF);
            break;
        }
    }
    return bytes;
}

// Compares pixel by pixel with the image the decoder hands back when a picture is over budget.
bool isPlaceholder(const QImage& image) {
    return image == RecordPictures::placeholder();
}

// A refusal is a single fully transparent pixel, which tells it apart from both the placeholder
// and any real decode.
bool isRefused(const QImage& image) {
    return image.size() == QSize(1, 1) && image.pixelColor(0, 0).alpha() == 0;
}

} // namespace

struct PictureCase {
    const char* name;
    std::function<QByteArray()> bytes;
    // The size decoded; empty for the placeholder, 1 x 1 for a refusal.
    QSize size;
};

void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordPicture : public ::testing::TestWithParam<PictureCase> {};

// A fresh budget per case. A placeholder must leave the budget untouched, a decode must charge
// exactly width × height (multiplied as qint64), and a refusal is checked only by its shape.
TEST_P(RecordPicture, IsDecodedOnlyWithinTheBudget) {
    const PictureCase& c = GetParam();
    RecordPictures::Budget budget;
    const QImage image = RecordPictures::decode(c.bytes(), budget);
    if (c.size.isEmpty()) {
        EXPECT_TRUE(isPlaceholder(image)) << image.width() << " x " << image.height();
        EXPECT_EQ(budget.pixelsLeft, RecordPictures::kMaxRecordPixels);
    } else if (c.size == QSize(1, 1)) {
        EXPECT_TRUE(isRefused(image));
    } else {
        EXPECT_EQ(image.size(), c.size);
        EXPECT_EQ(budget.pixelsLeft, RecordPictures::kMaxRecordPixels - qint64(c.size.width()) * c.size.height());
        EXPECT_TRUE(image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied)
            << image.format();
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Pictures, RecordPicture, ::testing::Values(
    PictureCase{"SmallPng", [] { return encoded(filled(5, 4, QImage::Format_ARGB32), "PNG"); }, QSize(5, 4)},
    PictureCase{"SmallBmp", [] { return encoded(filled(6, 2), "BMP"); }, QSize(6, 2)},
    PictureCase{"SmallJpeg", [] { return encoded(filled(9, 8), "JPEG"); }, QSize(9, 8)},
    PictureCase{"GifOfASmallScreen", [] { return hostile::screenGif(40, 1); }, QSize(40, 40)},
    PictureCase{"HugeMonoPng", [] { return hostile::monoPng(5700); }, QSize()},
    PictureCase{"GifOfAHugeScreen", [] { return hostile::screenGif(5700, 1); }, QSize()},
    PictureCase{"HugeRleBitmap", [] { return hostile::rleBitmap(5700); }, QSize()},
    PictureCase{"HugeProgressiveJpeg", [] { return hostile::progressiveJpeg(5700); }, QSize()},
    // 5700 x 5700 is twice the budget; half of each side fits.
    PictureCase{"HugeBaselineJpeg", [] { return baselineJpeg(5700); }, QSize(2850, 2850)},
    PictureCase{"Xpm", [] { return encoded(filled(4, 4), "XPM"); }, QSize(1, 1)},
    PictureCase{"Ico", [] { return encoded(filled(4, 4), "ICO"); }, QSize(1, 1)},
    PictureCase{"NoPicture", [] { return QByteArray("not a picture at all"); }, QSize(1, 1)},
    PictureCase{"Nothing", [] { return QByteArray(); }, QSize(1, 1)}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(RecordPictures, OneRecordsPicturesShareItsBudget) {
    // Budget 3000: two decodes of 1200 leave 600. The third asks for 1200, more than is left, so
    // it gets the placeholder and charges nothing. A 20 x 30 picture then uses exactly the 600
    // that remain, which shows a picture fits when it needs no more than the pixels left.
    const QByteArray picture = encoded(filled(40, 30), "PNG"); // 1200 pixels
    RecordPictures::Budget budget{3000};
    EXPECT_EQ(RecordPictures::decode(picture, budget).size(), QSize(40, 30));
    EXPECT_EQ(RecordPictures::decode(picture, budget).size(), QSize(40, 30));
    EXPECT_EQ(budget.pixelsLeft, 600);
    EXPECT_TRUE(isPlaceholder(RecordPictures::decode(picture, budget)));
    EXPECT_EQ(RecordPictures::decode(encoded(filled(20, 30), "PNG"), budget).size(), QSize(20, 30));
    EXPECT_EQ(budget.pixelsLeft, 0);
}

// Measuring reads only headers. A GIF reports its logical screen, not its frame. Only the baseline
// JPEG counts as scalable, and an XPM is reported with no format at all.
TEST(RecordPictures, AreMeasuredFromTheirHeaders) {
    const RecordPictures::Measure gif = RecordPictures::measure(hostile::screenGif(5700, 2));
    EXPECT_EQ(gif.format, QByteArray("gif"));
    EXPECT_EQ(gif.size, QSize(5700, 5700)) << "the logical screen, not the one pixel of its frame";
    EXPECT_FALSE(gif.scalable);
    EXPECT_TRUE(RecordPictures::measure(baselineJpeg(5700)).scalable);
    EXPECT_FALSE(RecordPictures::measure(hostile::progressiveJpeg(5700)).scalable);
    EXPECT_EQ(RecordPictures::measure(hostile::rleBitmap(5700)).size, QSize(5700, 5700));
    EXPECT_TRUE(RecordPictures::measure(encoded(filled(4, 4), "XPM")).format.isEmpty());
}
