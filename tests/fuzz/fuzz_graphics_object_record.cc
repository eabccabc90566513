// LoadRecord of a scene object from arbitrary bytes, then a few ticks of its
// fades and moves, pointer events and a frame composed from it. Pictures
// named by the record are not found; text is drawn with box glyphs.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "graphics/compositor.h"
#include "graphics/scene_object.h"

namespace {

class CBoxFont : public platform::IFont {
 public:
  CBoxFont() {
    glyph_.blackBoxX = 6;
    glyph_.blackBoxY = 9;
    glyph_.originX = 1;
    glyph_.originY = 12;
    glyph_.pitch = 8;
    glyph_.bits.assign(8 * 9, 40);
  }
  int Ascent() const override { return 14; }
  const platform::GlyphBitmap* GetGlyph(uint32_t) override { return &glyph_; }

 private:
  platform::GlyphBitmap glyph_;
};

class CBoxFonts : public platform::IFontService {
 public:
  std::shared_ptr<platform::IFont> CreateFont(const platform::FontRequest&) override { return font_; }
  uint64_t RasterisedGlyphs() const override { return 0; }

 private:
  std::shared_ptr<platform::IFont> font_ = std::make_shared<CBoxFont>();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CBoxFonts fonts;
  SceneServices services;
  services.fonts = &fonts;
  std::array<CSceneObject, 2> objects;
  objects[0].id = 1;
  objects[1].id = 2;
  for (auto& o : objects) o.SetServices(&services);

  CSceneObject& object = objects[1];
  if (!object.LoadRecord(data, size, size > 0 ? data[0] : 0)) return 0;

  const std::vector<uint8_t> saved = object.SaveRecord();
  CSceneObject copy(3, &services);
  if (!copy.LoadRecord(saved.data(), saved.size(), 0)) std::abort();

  CSurface back;
  // Hostile input fails anywhere; only a crash or a broken check counts.
  static_cast<void>(back.Create(64, 48));
  back.opacity = 255;
  back.SetUseAlpha(false);
  for (int tick = 0; tick < 4; ++tick) {
    object.Update();
    ComposeFrame(objects, back, false);
  }
  // The pointer just inside the object, and dragged on from there; a
  // record may put the object at either end of the range.
  auto near = [](int32_t v, int32_t d) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} + d, INT32_MIN, INT32_MAX));
  };
  const int32_t px = near(object.x, 3), py = near(object.y, 3);
  object.OnMouseMove(px, py);
  object.OnButtonDown(px, py);
  object.OnMouseMove(near(px, 7), near(py, 7));
  object.OnButtonUp(near(px, 7), near(py, 7));
  object.GetBarValue(object.ThumbTravel());
  object.SetBarValue(50);
  object.Flatten(0);
  ComposeFrame(objects, back, false);
  return 0;
}
