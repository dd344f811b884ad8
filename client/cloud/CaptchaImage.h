// The image control into which the captcha fetch loads the service's picture. The window implements it with
// its own picture control, so the cloud client needs no widget library.
#pragma once

#include <QByteArray>

class CaptchaImage {
  public:
    virtual ~CaptchaImage() = default;

    // Replaces the shown picture with the one encoded in bytes, in any format the window can read. Answers
    // false, and keeps the old picture, when the bytes are not a picture.
    virtual bool loadPicture(const QByteArray& bytes) = 0;
};
