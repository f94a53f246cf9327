#pragma once

// A colour read back from a lossy picture (JPEG, a palette, a reduction) compared channel by channel.

#include <QColor>
#include <QRgb>

#include <gtest/gtest.h>

namespace pvtest {

// Each channel of `actual` within `tolerance` of `expected`'s.
inline void ExpectNear(QRgb actual, QColor expected, int tolerance) {
    EXPECT_NEAR(qRed(actual), expected.red(), tolerance);
    EXPECT_NEAR(qGreen(actual), expected.green(), tolerance);
    EXPECT_NEAR(qBlue(actual), expected.blue(), tolerance);
}

} // namespace pvtest
