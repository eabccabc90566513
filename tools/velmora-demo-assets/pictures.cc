/*
 * Draws the demo's backgrounds, window parts, characters and transition masks from formulas.
 * WritePictures hands a function of (x, y) to Bmp24, Tga32 or Mask, which calls it for each pixel
 * and returns a complete file as a string for WriteFile to save. Backgrounds and masks go to the
 * stage directory as archive members, the rest straight into the game directory. The functions
 * depend on nothing but the coordinates and fixed values they captured, so each run draws the same
 * pictures.
 */
#include <algorithm>
#include <cmath>
#include <functional>

#include "tools/velmora-demo-assets/assets.h"

namespace demo {
namespace {

// Several formulas below have this size written out, such as the iris centre (400, 300) and the
// street's height of 600, and must be changed along with it.
constexpr int kScreenW = 800;
constexpr int kScreenH = 600;

// Low byte first, as BMP and TGA want it, whatever the host's byte order. Bits above the low 16
// are dropped.
void Put16(std::string& s, uint32_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
// A pixel 0xAARRGGBB comes out as the bytes B, G, R, A, which is the order a 32-bit TGA stores.
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// 0xAARRGGBB for (x, y) with y counted from the top.
using Shader = std::function<uint32_t(int x, int y)>;

std::string Bmp24(int w, int h, const Shader& shade) {
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, stored as 16.
  const int stride = (w * 3 + 3) & ~3;
  std::string s = "BM";
  // 54 is the 14-byte file header plus the 40-byte info header; the pixels follow directly.
  Put32(s, 54 + stride * h);
  Put32(s, 0);
  Put32(s, 54);
  Put32(s, 40);
  Put32(s, w);
  Put32(s, h);
  Put16(s, 1);
  Put16(s, 24);
  for (int i = 0; i < 6; ++i) Put32(s, 0);
  // A positive height in a BMP means the bottom row is stored first, while the shader still gets y
  // counted from the top.
  for (int row = h - 1; row >= 0; --row) {
    for (int x = 0; x < w; ++x) {
      uint32_t c = shade(x, row);
      s += char(c & 0xFF);
      s += char((c >> 8) & 0xFF);
      s += char((c >> 16) & 0xFF);
    }
    s.append(stride - w * 3, '\0');
  }
  return s;
}

// The header is 18 bytes: type 2 is uncompressed true colour, and the final 8 declares eight alpha
// bits with the origin at the bottom left, hence the upward row order.
std::string Tga32(int w, int h, const Shader& shade) {
  std::string s(2, '\0');
  s += char(2);
  s.append(9, '\0');
  Put16(s, w);
  Put16(s, h);
  s += char(32);
  s += char(8);
  for (int row = h - 1; row >= 0; --row)
    for (int x = 0; x < w; ++x) Put32(s, shade(x, row));
  return s;
}

// 8-bit mask: a grey palette for viewers; the engine reads the bytes only.
std::string Mask(const std::function<uint8_t(int x, int y)>& weight) {
  // The headers plus a palette of 256 entries of 4 bytes: 54 + 1024 = 1078.
  const uint32_t offset = 54 + 1024;
  std::string s = "BM";
  // Rows carry no padding here, which holds as long as kScreenW is a multiple of 4.
  Put32(s, offset + kScreenW * kScreenH);
  Put32(s, 0);
  Put32(s, offset);
  Put32(s, 40);
  Put32(s, kScreenW);
  Put32(s, kScreenH);
  Put16(s, 1);
  Put16(s, 8);
  Put32(s, 0);
  Put32(s, kScreenW * kScreenH);
  Put32(s, 0);
  Put32(s, 0);
  Put32(s, 256);
  Put32(s, 0);
  for (uint32_t i = 0; i < 256; ++i) Put32(s, i * 0x010101u);
  for (int row = kScreenH - 1; row >= 0; --row)
    for (int x = 0; x < kScreenW; ++x) s += char(weight(x, row));
  return s;
}

// Channels are clamped so that a value out of range cannot spill into its neighbour; the result is
// opaque.
uint32_t Rgb(int r, int g, int b) {
  auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
  return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

// Gives a at t = 0 and b at t = 1, with t clamped outside that range. The alpha of both inputs is
// ignored and the result is opaque.
uint32_t Mix(uint32_t a, uint32_t b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  auto ch = [&](int shift) {
    return int(((a >> shift) & 0xFF) * (1 - t) + ((b >> shift) & 0xFF) * t + 0.5);
  };
  return Rgb(ch(16), ch(8), ch(0));
}

// Dividing by h - 1 makes the last row exactly the bottom colour, so h must be at least 2.
uint32_t Vertical(int y, int h, uint32_t top, uint32_t bottom) { return Mix(top, bottom, double(y) / (h - 1)); }

// A standing figure: head, neck and a widening body, with a soft rim.
Shader Figure(int w, int h, uint32_t hair, uint32_t skin, uint32_t clothes) {
  // Captured by value, because the returned function outlives this call. The tests run from head
  // to neck to body and the first match wins; what is left is transparent.
  return [=](int x, int y) -> uint32_t {
    const double cx = w / 2.0;
    const double headR = w * 0.2, headY = h * 0.17;
    const double dx = x - cx, dyHead = y - headY;
    const double head = std::sqrt(dx * dx + dyHead * dyHead);
    if (head < headR) {
      const bool hairPart = y < headY - headR * 0.2 || std::fabs(dx) > headR * 0.75;
      return hairPart ? hair : skin;
    }
    // The neck starts 2 pixels inside the head and reaches past the top of the body, so no gap
    // shows. At 200 by 360 it covers rows 100 to 115, and the body begins at 112.
    if (y > headY + headR - 2 && y < headY + headR + h * 0.04 && std::fabs(dx) < w * 0.06) return skin;
    const double top = headY + headR + h * 0.03;
    if (y >= top) {
      const double t = (y - top) / (h - top);
      // The half width grows from 44 to about 96 pixels in a 200-pixel picture, so the 2-pixel
      // half-transparent rim still fits inside the edge.
      const double half = w * (0.22 + 0.26 * t);
      if (std::fabs(dx) < half) return Mix(clothes, 0xFF000000u, t * 0.35);
      if (std::fabs(dx) < half + 2) return (clothes & 0x00FFFFFFu) | 0x80000000u;
    }
    return 0;
  };
}

}  // namespace

bool WritePictures(const Writer& w) {
  const auto bg = w.stage / "bg";
  const auto sys = w.out / "sys";
  const auto chr = w.out / "chr";
  // With &= the right side runs even when ok is already false, so one failed file does not stop
  // the others, and the result still reports it.
  bool ok = true;
  ok &= WriteFile(bg / "black.bmp", Bmp24(kScreenW, kScreenH, [](int, int) { return 0xFF000000u; }));
  ok &= WriteFile(bg / "white.bmp", Bmp24(kScreenW, kScreenH, [](int, int) { return 0xFFFFFFFFu; }));
  ok &= WriteFile(bg / "title.bmp", Bmp24(kScreenW, kScreenH, [](int x, int y) {
                    uint32_t c = Vertical(y, kScreenH, Rgb(20, 24, 70), Rgb(190, 110, 150));
                    const double d = std::hypot(x - 600.0, y - 180.0);
                    if (d < 70) return Rgb(250, 240, 210);  // the moon
                    // The ridge swings between rows 445 and 495. The moon is tested before it and
                    // lies well above.
                    if (y > 470 + 25 * std::sin(x / 60.0)) return Rgb(30, 20, 40);  // hills
                    return c;
                  }));
  ok &= WriteFile(bg / "room.bmp", Bmp24(kScreenW, kScreenH, [](int x, int y) {
                    if (y > 430) return Vertical(y - 430, 170, Rgb(150, 110, 70), Rgb(110, 75, 45));  // floor
                    if (x > 120 && x < 420 && y > 80 && y < 330) {  // window with sky
                      // Bars 6 pixels wide, every 100 columns and 125 rows, split the window into
                      // three by two panes.
                      if ((x - 120) % 100 < 6 || (y - 80) % 125 < 6) return Rgb(230, 230, 220);
                      return Vertical(y - 80, 250, Rgb(120, 180, 240), Rgb(200, 230, 250));
                    }
                    if (x > 520 && x < 760 && y > 100 && y < 260) return Rgb(40, 70, 55);  // blackboard
                    return Vertical(y, 430, Rgb(235, 225, 200), Rgb(210, 195, 170));
                  }));
  ok &= WriteFile(bg / "roof.bmp", Bmp24(kScreenW, kScreenH, [](int x, int y) {
                    // Between posts and rails the pixel falls through to the sky below.
                    if (y > 360 && y < 470 && (x % 40 < 4 || y % 36 < 3)) return Rgb(90, 100, 110);  // fence
                    if (y >= 470) return Rgb(150, 150, 145);
                    const double cloud = std::sin(x / 90.0) * 20 + 140;
                    if (std::fabs(y - cloud) < 18 && (x / 160) % 2 == 0) return Rgb(245, 245, 250);
                    return Vertical(y, 470, Rgb(60, 120, 220), Rgb(170, 210, 250));
                  }));
  ok &= WriteFile(bg / "street.bmp", Bmp24(kScreenW, kScreenH, [](int x, int y) {
                    const int block = x / 80;
                    // Roof heights look irregular but are fixed: blocks 0 to 3 start at rows 260,
                    // 313, 366 and 269.
                    const int roof = 260 + (block * 53) % 150;
                    if (y > roof) {
                      if ((x % 80) > 20 && (x % 80) < 40 && (y - roof) % 50 < 20 && (block + y / 50) % 3)
                        return Rgb(250, 210, 120);  // lit windows
                      return Rgb(35, 30, 50);
                    }
                    return Vertical(y, 600, Rgb(230, 120, 60), Rgb(90, 40, 110));
                  }));
  ok &= WriteFile(bg / "menu.bmp", Bmp24(kScreenW, kScreenH, [](int x, int y) {
                    uint32_t c = Vertical(y, kScreenH, Rgb(16, 24, 48), Rgb(40, 56, 96));
                    return (x % 32 == 0 || y % 32 == 0) ? Mix(c, 0xFFFFFFFFu, 0.06) : c;
                  }));

  // The message window and its parts.
  ok &= WriteFile(sys / "mes_win.bmp", Bmp24(kScreenW, 160, [](int x, int y) {
                    if (y < 3 || x < 3 || x >= kScreenW - 3) return Rgb(200, 200, 240);
                    return Vertical(y, 160, Rgb(20, 30, 70), Rgb(5, 10, 30));
                  }));
  ok &= WriteFile(sys / "name.bmp", Bmp24(200, 36, [](int x, int y) {
                    if (y < 2 || y > 33 || x < 2 || x > 197) return Rgb(200, 200, 240);
                    return Rgb(60, 40, 110);
                  }));
  auto triangle = [](uint32_t colour) {
    // Points downwards: row 0 is 16 pixels wide and row 15 is 2, narrowing by two pixels every
    // second row.
    return [colour](int x, int y) -> uint32_t { return (x >= y / 2 && x < 16 - y / 2) ? colour : 0; };
  };
  ok &= WriteFile(sys / "wait.tga", Tga32(16, 16, triangle(0xFFF0F0FFu)));
  ok &= WriteFile(sys / "wait_auto.tga", Tga32(16, 16, triangle(0xFFFFC040u)));
  ok &= WriteFile(sys / "dialog.bmp", Bmp24(400, 180, [](int x, int y) {
                    if (y < 3 || y > 176 || x < 3 || x > 396) return Rgb(220, 220, 250);
                    return Rgb(30, 36, 80);
                  }));

  // The frame behind a save place, seen while the place is empty.
  ok &= WriteFile(sys / "slot.bmp", Bmp24(112, 84, [](int x, int y) {
                    if (x < 2 || x > 109 || y < 2 || y > 81) return Rgb(160, 170, 220);
                    return Mix(Rgb(30, 40, 80), Rgb(60, 70, 120), y / 83.0);
                  }));
  // Laid over a save place's pointed-at face: a bright frame, clear inside.
  ok &= WriteFile(sys / "slot_on.tga", Tga32(112, 84, [](int x, int y) -> uint32_t {
                    return (x < 3 || x > 108 || y < 3 || y > 80) ? 0xFFFFD278u : 0;
                  }));
  // Slider parts: the groove and the thumb (plain and highlighted).
  ok &= WriteFile(sys / "bar.bmp", Bmp24(360, 24, [](int x, int y) {
                    if (y < 9 || y > 14) return Rgb(24, 32, 64);
                    return Mix(Rgb(90, 110, 200), Rgb(220, 160, 220), x / 359.0);
                  }));
  ok &= WriteFile(sys / "thumb.bmp", Bmp24(32, 24, [](int x, int y) {
                    return (x < 2 || x > 29 || y < 2 || y > 21) ? Rgb(40, 40, 80) : Rgb(230, 230, 245);
                  }));
  ok &= WriteFile(sys / "thumb_on.bmp", Bmp24(32, 24, [](int x, int y) {
                    return (x < 2 || x > 29 || y < 2 || y > 21) ? Rgb(40, 40, 80) : Rgb(255, 210, 120);
                  }));

  // Characters, loose.
  ok &= WriteFile(chr / "misaki.tga",
                  Tga32(200, 360, Figure(200, 360, Rgb(90, 40, 30), Rgb(250, 220, 200), Rgb(60, 80, 160))));
  ok &= WriteFile(chr / "kenichi.tga",
                  Tga32(200, 360, Figure(200, 360, Rgb(30, 30, 30), Rgb(240, 205, 180), Rgb(50, 50, 60))));

  // Two mask sets of eight steps: A wipes left to right, B closes an iris.
  constexpr int kSteps = 8;
  for (int k = 0; k < kSteps; ++k) {
    const double t = (k + 1.0) / kSteps;
    char name[32];
    std::snprintf(name, sizeof(name), "mask_A%02d.bmp", k);
    ok &= WriteFile(w.stage / "obj" / name, Mask([t](int x, int) {
                      // The edge moves from column 55 at the first step to 860 at the last. Around
                      // it the weight climbs from 0 to 255 over about 64 pixels, and at 860 even
                      // column 799 gives 0, so the last mask is 0 throughout.
                      const double edge = t * (kScreenW + 120) - 60;
                      return uint8_t(std::clamp((x - edge) * 4 + 128, 0.0, 255.0));
                    }));
    std::snprintf(name, sizeof(name), "mask_B%02d.bmp", k);
    ok &= WriteFile(w.stage / "obj" / name, Mask([t](int x, int y) {
                      // The radius shrinks from 450 to -40. At -40 the centre itself gives (-40 -
                      // 0) * 6 + 128 = -112, clamped to 0, so this set also ends with a mask of
                      // zeros.
                      const double r = (1.0 - t) * 560 - 40;  // below 0 at the last step
                      const double d = std::hypot(x - 400.0, y - 300.0);
                      return uint8_t(std::clamp((r - d) * 6 + 128, 0.0, 255.0));
                    }));
  }
  return ok;
}

}  // namespace demo
