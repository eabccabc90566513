// The text operations of scene objects: text areas (layer 3 with a dark
// outline), rendered and plain texts, and text labels with their shadow and
// outline layers.
#include <cstring>

#include "graphics/scene_object.h"
#include "graphics/text.h"

namespace {

// Where a centred text starts: half the text's bytes, at the size each,
// stand for its width.
int32_t CentredStart(const CSurface& layer, const CTextStyle& style) {
  const int64_t width = int64_t{style.size} * static_cast<int64_t>(style.TextBytes()) / 2;
  return static_cast<int32_t>((layer.Width() - width) / 2);
}

}  // namespace

void CSceneObject::SetTextArea(const CRect& rect) {
  text.ClearText();
  CSurface& layer = *layers_[kTextLayer];
  layer.Reset();
  // A size past the budget leaves the layer empty; drawing into it does nothing.
  static_cast<void>(layer.Create(rect.Width(), rect.Height()));
  layer.Fill(0);
  layer.contentKind = CSurface::kContentText;
  layer.x = rect.left - 1;
  layer.y = rect.top - 1;
  layer.SetVisible(true);
  layer.SetEdge(true);
}

void CSceneObject::ClearText() { text.ClearText(); }

bool CSceneObject::SetText(const char* newText) {
  if (!layers_[kTextLayer]->IsCreated()) return false;
  text.SetText(newText);
  return true;
}

void CSceneObject::RenderText(const char* newText) {
  if (!SetText(newText)) return;
  CSurface& layer = *layers_[kTextLayer];
  layer.Fill(0);
  int32_t px = text.align == CTextStyle::kAlignLeft ? 0 : CentredStart(layer, text);
  int32_t py = 0;
  DrawText(layer, text, services_ ? services_->fonts : nullptr, &px, &py, 0, kDrawWholeText);
}

void CSceneObject::DrawRestoredText(CSurface& layer) {
  if (!text.HasText()) return;
  int32_t px = text.align != CTextStyle::kAlignCentre ? 0 : CentredStart(layer, text);
  int32_t py = 0;
  DrawText(layer, text, services_ ? services_->fonts : nullptr, &px, &py, 0, kDrawWholeText);
}

void CSceneObject::MakeTextLabel(const CTextStyle& style, int32_t shadowX, int32_t shadowY,
                                 uint32_t shadowColour, bool outline, uint32_t outlineColour) {
  Reset(kKindTextLabel);
  text = style;
  const CRect extent = style.TextExtent();
  SetPosition(0, 0);  // what the old picture covered is redrawn

  CSurface& face = *layers_[kTextLayer];
  // A size past the budget leaves the layer empty; drawing into it does nothing.
  static_cast<void>(face.Create(extent.Width() + 2, extent.Height() + 2));
  face.Fill(0);
  int32_t px = 1, py = 1;
  DrawText(face, style, services_ ? services_->fonts : nullptr, &px, &py, 0, kDrawWholeText);
  face.SetVisible(true);
  face.opacity = 255;
  face.x = face.y = 0;

  auto widened = [&](CSurface& layer, uint32_t colour, int32_t lx, int32_t ly) {
    layer.CopyFrom(&face);
    layer.Recolour(colour);
    DilateAlpha(layer);
    layer.x = lx;
    layer.y = ly;
    layer.SetVisible(true);
    layer.opacity = 255;
  };
  if (shadowX != 0 || shadowY != 0) widened(*layers_[0], shadowColour, shadowX, shadowY);
  if (outline) widened(*layers_[1], outlineColour, 0, 0);
}

void CSceneObject::SetPlainText(const char* newText) {
  ClearLayers();
  text.colour = 0;
  text.align = CTextStyle::kAlignCentre;
  text.SetText(newText);
}
