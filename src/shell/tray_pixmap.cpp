// Scales the template glyph by area sampling and lays it, dark, over a light rim.
#include "shell/tray_pixmap.h"

#include <algorithm>

namespace pavix::shell {
namespace {

constexpr double kGlyphShade = 0x26;
constexpr double kRimShade = 0xf2;
constexpr int kSamples = 4;

// Coverage of each target pixel, 0..1, from the glyph's alpha.
std::vector<double> scaled_alpha(const Image& glyph, uint32_t size) {
  std::vector<double> alpha(size_t{size} * size, 0.0);
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x) {
      double total = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          auto gx = static_cast<uint32_t>((x + (sx + 0.5) / kSamples) * glyph.width / size);
          auto gy = static_cast<uint32_t>((y + (sy + 0.5) / kSamples) * glyph.height / size);
          gx = std::min(gx, glyph.width - 1);
          gy = std::min(gy, glyph.height - 1);
          total += glyph.rgba[(size_t{gy} * glyph.width + gx) * 4 + 3];
        }
      }
      alpha[size_t{y} * size + x] = total / (255.0 * kSamples * kSamples);
    }
  }
  return alpha;
}

// The glyph grown by radius pixels: the rim. Half-covered edges count fully, so the rim stays
// solid where the glyph's edge falls between pixels.
std::vector<double> dilated(const std::vector<double>& alpha, uint32_t size, int radius) {
  std::vector<double> out(alpha.size(), 0.0);
  auto n = static_cast<int>(size);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      double best = 0;
      for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
          int px = x + dx;
          int py = y + dy;
          if (px >= 0 && py >= 0 && px < n && py < n) {
            best = std::max(best, alpha[static_cast<size_t>(py) * size + px]);
          }
        }
      }
      out[static_cast<size_t>(y) * size + x] = std::min(1.0, best * 2);
    }
  }
  return out;
}

}  // namespace

std::vector<IconPixmap> tray_pixmaps(const Image& glyph, std::span<const uint32_t> sizes) {
  std::vector<IconPixmap> pixmaps;
  if (glyph.width == 0 || glyph.height == 0 ||
      glyph.rgba.size() != size_t{glyph.width} * glyph.height * 4) {
    return pixmaps;
  }
  for (uint32_t size : sizes) {
    std::vector<double> inner = scaled_alpha(glyph, size);
    std::vector<double> rim = dilated(inner, size, std::max(1, static_cast<int>(size / 24)));
    IconPixmap pixmap{static_cast<int32_t>(size), static_cast<int32_t>(size), {}};
    pixmap.argb.reserve(inner.size() * 4);
    for (size_t i = 0; i < inner.size(); ++i) {
      // The glyph over its rim ("over" compositing, straight alpha).
      double a = inner[i] + rim[i] * (1 - inner[i]);
      double shade = a > 0 ? (kGlyphShade * inner[i] + kRimShade * rim[i] * (1 - inner[i])) / a : 0;
      auto byte = [](double v) { return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0)); };
      uint8_t s = byte(shade);
      pixmap.argb.insert(pixmap.argb.end(), {byte(a * 255), s, s, s});
    }
    pixmaps.push_back(std::move(pixmap));
  }
  return pixmaps;
}

}  // namespace pavix::shell
