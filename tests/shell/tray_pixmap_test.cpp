// The tray's ARGB32 pixmaps: the sizes, network byte order (alpha first), the glyph dark inside
// a light rim whatever colour the template carries, and transparency elsewhere.
#include "shell/tray_pixmap.h"

#include <gtest/gtest.h>

namespace pavix::shell {
namespace {

// A template glyph: a square of full alpha over [lo, hi) in a 32 x 32 field; its colour is
// white, which the pixmaps must ignore.
Image square_glyph(uint32_t lo, uint32_t hi) {
  Image glyph{32, 32, std::vector<uint8_t>(32 * 32 * 4, 0)};
  for (uint32_t y = lo; y < hi; ++y) {
    for (uint32_t x = lo; x < hi; ++x) {
      uint8_t* p = &glyph.rgba[(y * 32 + x) * 4];
      p[0] = p[1] = p[2] = p[3] = 255;
    }
  }
  return glyph;
}

struct Pixel {
  uint8_t a, r, g, b;
};

Pixel at(const IconPixmap& pixmap, int x, int y) {
  const uint8_t* p = &pixmap.argb[(static_cast<size_t>(y) * pixmap.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(TrayPixmap, EachSizeIsADarkGlyphInALightRimOnTransparency) {
  std::vector<IconPixmap> pixmaps = tray_pixmaps(square_glyph(8, 24), kTrayPixmapSizes);
  ASSERT_EQ(pixmaps.size(), std::size(kTrayPixmapSizes));
  for (size_t i = 0; i < pixmaps.size(); ++i) {
    const IconPixmap& pixmap = pixmaps[i];
    const int size = static_cast<int>(kTrayPixmapSizes[i]);
    SCOPED_TRACE(size);
    ASSERT_EQ(pixmap.width, size);
    ASSERT_EQ(pixmap.height, size);
    ASSERT_EQ(pixmap.argb.size(), static_cast<size_t>(size) * size * 4);

    Pixel centre = at(pixmap, size / 2, size / 2);
    EXPECT_EQ(centre.a, 255) << "alpha comes first";
    EXPECT_LT(centre.r, 0x40);
    EXPECT_EQ(centre.r, centre.g);
    EXPECT_EQ(centre.g, centre.b);

    // The square's edge at a quarter of the size; the pixel just outside it is the rim.
    Pixel rim = at(pixmap, size / 2, size / 4 - 1);
    EXPECT_GT(rim.a, 200);
    EXPECT_GT(rim.r, 0xc0);

    Pixel corner = at(pixmap, 0, 0);
    EXPECT_EQ(corner.a, 0);
  }
}

TEST(TrayPixmap, AGlyphWhosePixelsDoNotMatchItsSizeGivesNone) {
  Image glyph = square_glyph(8, 24);
  glyph.rgba.pop_back();
  EXPECT_TRUE(tray_pixmaps(glyph, kTrayPixmapSizes).empty());
  EXPECT_TRUE(tray_pixmaps(Image{}, kTrayPixmapSizes).empty());
}

}  // namespace
}  // namespace pavix::shell
