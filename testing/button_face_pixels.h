#pragma once
// The hover button's face as it must look with an empty caption, every pixel, whatever toolkit
// paints it: the one table of expectations that each front-end's button test compares its
// picture of the button with (colours 0xRRGGBB).

#include <cstdint>
#include <vector>

namespace tidra::testing {

enum class ButtonLook { Flat, Hovered, Pressed };

struct ButtonColours {
  std::uint32_t face, light, dark, window_text;
};

struct FacePixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // rows top to bottom
  std::uint32_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Framed: a one-pixel frame in the window-text colour and the edges one pixel in. focus_rect: the
// dotted rectangle four pixels in, the face inverted where (x + y) is even.
inline FacePixels ExpectedButtonFace(int w, int h, ButtonLook look, bool framed,
                                     const ButtonColours& c, bool focus_rect = false) {
  FacePixels img{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w * h), c.face)};
  auto column = [&](int x, int y0, int y1, std::uint32_t colour) {
    for (int y = y0; y <= y1; ++y) img.At(x, y) = colour;
  };
  auto row = [&](int y, int x0, int x1, std::uint32_t colour) {
    for (int x = x0; x <= x1; ++x) img.At(x, y) = colour;
  };
  const int o = framed ? 1 : 0;
  if (framed) {
    row(0, 0, w - 1, c.window_text);
    row(h - 1, 0, w - 1, c.window_text);
    column(0, 0, h - 1, c.window_text);
    column(w - 1, 0, h - 1, c.window_text);
  }
  const int l = o, t = o, r = w - o, b = h - o;  // right and bottom exclusive
  switch (look) {
    case ButtonLook::Flat:
      column(l, t, b - 2, c.light);
      row(t, l, r - 2, c.light);
      column(r - 1, t, b - 2, c.dark);
      row(b - 1, l, r - 1, c.dark);
      break;
    case ButtonLook::Hovered:
      column(r - 1, t, b - 2, c.window_text);
      row(b - 1, l, r - 1, c.window_text);
      column(l, t, b - 2, c.light);
      row(t, l, r - 2, c.light);
      column(r - 2, t + 1, b - 3, c.dark);
      row(b - 2, l + 1, r - 2, c.dark);
      break;
    case ButtonLook::Pressed:
      column(l, t, b - 2, c.dark);
      row(t, l, r - 2, c.dark);
      column(r - 1, t, b - 2, c.light);
      row(b - 1, l, r - 1, c.light);
      break;
  }
  if (focus_rect) {
    for (int y = 4; y <= h - 5; ++y)
      for (int x = 4; x <= w - 5; ++x)
        if ((x == 4 || x == w - 5 || y == 4 || y == h - 5) && (x + y) % 2 == 0)
          img.At(x, y) = c.face ^ 0xFFFFFF;
  }
  return img;
}

}  // namespace tidra::testing
