// The tray glyph as ARGB32 pixmaps for status-notifier hosts that draw pixels instead of a
// themed icon. GTK-free.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "shell/app_shell.h"

namespace pavix::shell {

// One square picture; argb holds width * height pixels of A, R, G, B bytes (network order).
struct IconPixmap {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> argb;
};

inline constexpr uint32_t kTrayPixmapSizes[] = {16, 22, 32, 48};

// The glyph is a template: only its alpha counts. It comes out dark inside a light rim, so it
// stays visible on light and dark panels that do not recolour it.
std::vector<IconPixmap> tray_pixmaps(const Image& glyph, std::span<const uint32_t> sizes);

}  // namespace pavix::shell
