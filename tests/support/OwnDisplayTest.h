// The fixture of the end-to-end tests whose cases each bring a display of their own, which a case may end: the
// display (a bare X server, or with a tray host), a later run's settings that place the window at the same spot
// in its design size and the light scheme, so that screenshots and clicks find the same pixels.
#pragma once

#include "PrivateDisplay.h"
#include "ProgramTest.h"

#include <QRect>

#include <memory>

class OwnDisplayTest : public ProgramTest {
  protected:
    // The window's design size, at which the settings place it.
    static constexpr int kWidth = 514;
    static constexpr int kHeight = 672;

    void SetUp() override {
        display_ = std::make_unique<PrivateDisplay>(displayOptions());
        if (!display_->isReady())
            GTEST_SKIP() << display_->error().toStdString();
        x_ = X11Driver(display_->environment());
        ASSERT_NO_FATAL_FAILURE(writeSettings(ProgramProcess::settingsPlacingWindow(QRect(120, 90, kWidth, kHeight)) +
                                              "[UI]\nColorScheme=1\nFontScheme=0\n"));
    }

    void TearDown() override {
        program_.kill();
        display_.reset();
    }

    // What the display brings besides the X server.
    virtual PrivateDisplay::Options displayOptions() const { return {}; }

    std::unique_ptr<PrivateDisplay> display_;
};
