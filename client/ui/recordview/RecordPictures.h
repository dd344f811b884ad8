// The pictures of a record, decoded only within a budget of pixels. A picture's bytes may promise far more
// pixels than they carry (a few kilobytes of PNG, JPEG, BMP or GIF can describe a picture of 5700 x 5700), and
// decoding one takes the time and memory of all its pixels; so a picture is measured from its header first,
// and only what fits is decoded.
//
// (1) A picture is decoded only when its header gives its size and its format is one the view shows (PNG,
//     JPEG, GIF, BMP). A GIF is as large as its logical screen, which its decoder fills whatever its frames.
// (2) A picture of at most kMaxPicturePixels that fits what is left of the record's budget is decoded in full;
//     a larger baseline JPEG is decoded at a half, a quarter or an eighth of its size, whichever fits, as its
//     decoder scales so without decoding in full;
//     any other picture beyond the budget is shown as the placeholder. Pixels of more than four bytes count
//     for as many four-byte pixels as they take.
// (3) A decoded picture is in the format the screen's pixmaps hold, so that making the pixmap copies nothing
//     and nothing converts it again when it is laid out or painted.
// (4) Bytes that are no picture the view shows give the refusal: one transparent pixel.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

class RecordPictures {
  public:
    static constexpr qint64 kMaxPicturePixels = 16'000'000;
    static constexpr qint64 kMaxRecordPixels = 24'000'000;

    // What is left of a record's pixels.
    struct Budget {
        qint64 pixelsLeft = kMaxRecordPixels;
    };

    // What a picture's header says of it.
    struct Measure {
        QByteArray format; // "png", "jpeg", "gif" or "bmp"; empty for bytes the view does not show
        QSize size;        // invalid when the header gives none
        int bytesPerPixel = 4;
        bool scalable = false; // decodes scaled down without decoding in full
    };

    static Measure measure(const QByteArray& bytes);
    // The picture within the budget, which it takes its pixels from.
    static QImage decode(const QByteArray& bytes, Budget& budget);
    // One transparent pixel, for what is no picture.
    static QImage refused();
    // What stands for a picture beyond the budget.
    static QImage placeholder();
};
