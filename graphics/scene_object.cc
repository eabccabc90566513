#include "graphics/scene_object.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>

#include "platform/byte_io.h"

namespace {

int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

CSceneObject::CSceneObject(int32_t objectId, const SceneServices* services)
    : id(objectId), services_(services) {
  for (auto& layer : layers_) layer = std::make_unique<CSurface>();
}

CSceneObject::~CSceneObject() = default;

ImageSources CSceneObject::Images() const { return services_ ? services_->images : ImageSources{}; }

// ---- derived views -----------------------------------------------------------

bool CSceneObject::IsShown() const {
  for (const auto& layer : layers_)
    if (layer->IsCreated() && layer->Visible()) return true;
  return false;
}

bool CSceneObject::IsSeen() const {
  for (const auto& layer : layers_)
    if (layer->IsCreated() && layer->Visible() && layer->opacity > 0) return true;
  return false;
}

uint8_t CSceneObject::GetOpacity() const { return IsShown() ? layers_[0]->opacity : 0; }

CRect CSceneObject::LocalBounds(int layer) const {
  CRect r;
  for (int i = 0; i < kLayerCount; ++i)
    if ((layer < 0 || layer == i) && layers_[i]->IsCreated()) r.Union(layers_[i]->Bounds());
  return r;
}

CRect CSceneObject::ScreenBounds(int layer) const {
  CRect r = LocalBounds(layer);
  if (!r.IsEmpty()) r.Offset(x, y);
  return r;
}

bool CSceneObject::HitTest(int32_t px, int32_t py, int layer) const {
  return ScreenBounds(layer).Contains(px, py);
}

// ---- life cycle and layers -------------------------------------------------------

void CSceneObject::Reset(uint8_t newKind) {
  kind = newKind;
  ClearLayers();
  state = kStateReset;
  layers_[0]->SetVisible(true);
  layers_[0]->contentKind = CSurface::kContentPlain;
  moveMode = kMoveNone;
  moveCounter = 0;
  fadeMode = kFadeNone;
  fadeStep = 0;
  label[0] = '\0';
  SetOpacity(0);
}

void CSceneObject::ClearLayers() {
  // The place the pictures covered has to be redrawn without them.
  if (IsSeen()) dirty.Union(LocalBounds());
  for (auto& layer : layers_) {
    layer->Reset();
    layer->SetVisible(false);
    layer->contentKind = CSurface::kContentPlain;
  }
  text.ClearText();
}

bool CSceneObject::LoadLayer(const char* fileName, int n, const char* filterName, int scale) {
  CSurface* layer = LayerAt(n);
  if (!layer) return false;
  const bool loaded = layer->LoadImage(Images(), fileName ? fileName : "", scale, 0, false);
  layer->contentKind = CSurface::kContentImage;
  layer->SetVisible(true);
  if (filterName && filterName[0] && services_ && services_->filters)
    services_->filters->ApplyNamedFilter(filterName, *layers_[0]);
  MarkDirty();
  return loaded;
}

bool CSceneObject::LoadLayerData(const uint8_t* bmp, size_t size, int n) {
  CSurface* layer = LayerAt(n);
  if (!layer) return false;
  const bool loaded = bmp && layer->LoadImageData(bmp, size, 100, 0, false);
  layer->contentKind = CSurface::kContentPlain;
  layer->SetVisible(true);
  SetPosition(0, 0);
  MarkDirty();
  return loaded;
}

void CSceneObject::FillLayer(uint32_t colour, const CRect* rect, int n) {
  CSurface* layer = LayerAt(n);
  if (!layer) return;
  layer->Fill(colour, rect);
  layer->contentKind = CSurface::kContentPlain;
  layer->ClearName();
}

void CSceneObject::FrameLayer(uint32_t colour, const CRect* rect, int n) {
  CSurface* layer = LayerAt(n);
  if (!layer) return;
  layer->FrameRect(colour, rect);
  layer->contentKind = CSurface::kContentPlain;
}

void CSceneObject::SetOpacity(int32_t value) {
  const auto v = static_cast<uint8_t>(value);
  bool changed = false;
  for (auto& layer : layers_) {
    changed |= layer->opacity != v;
    layer->opacity = v;
  }
  if (changed) dirty.Union(LocalBounds());
}

bool CSceneObject::MoveTo(int32_t nx, int32_t ny) {
  const bool seen = IsSeen();
  // The old place (SetPosition keeps it where it is on screen) and the new.
  if (seen) dirty.Union(LocalBounds());
  SetPosition(nx, ny);
  if (seen) dirty.Union(LocalBounds());
  return true;
}

void CSceneObject::SetPosition(int32_t nx, int32_t ny) {
  if (nx == x && ny == y) return;
  // Whatever waits to be redrawn, hidden or not, was marked against the old
  // position: an object read anew and moved in one tick must still clear
  // the place its old picture covered.
  CRect pending = dirty;
  for (const auto& layer : layers_) {
    if (!layer->IsCreated() || layer->dirty.IsEmpty()) continue;
    CRect d = layer->dirty;
    d.Offset(layer->x, layer->y);
    pending.Union(d);
  }
  if (!pending.IsEmpty()) {
    pending.Offset(Saturate(int64_t{x} - nx), Saturate(int64_t{y} - ny));
    dirty.Union(pending);
  }
  x = nx;
  y = ny;
}

void CSceneObject::MarkDirty(const CRect* rect) {
  for (auto& layer : layers_) layer->MarkDirty(rect);
}

void CSceneObject::Flatten(int n) {
  if (n < 0 || n >= kLayerCount) return;
  const CRect bounds = LocalBounds();
  CSurface merged;
  if (merged.Create(bounds.Width(), bounds.Height())) merged.Fill(0);
  for (const auto& layer : layers_) {
    if (!layer->Visible()) continue;
    // Each layer is drawn from its place within the merged picture, which
    // always fits, where the offset to it (-bounds.left) need not: a save
    // may put a layer at INT_MIN.
    const int32_t lx = layer->x, ly = layer->y;
    layer->x = Saturate(int64_t{lx} - bounds.left);
    layer->y = Saturate(int64_t{ly} - bounds.top);
    merged.Draw(*layer, 0, 0);
    layer->x = lx;
    layer->y = ly;
  }
  for (auto& layer : layers_) layer->Reset();
  SetPosition(Saturate(int64_t{x} + bounds.left), Saturate(int64_t{y} + bounds.top));
  layers_[n]->CopyFrom(&merged);
  layers_[n]->SetVisible(true);
}

// ---- fades and movement ------------------------------------------------------------

bool CSceneObject::StartFade(int32_t step, int32_t max, int32_t min) {
  if (!IsShown()) return false;
  fadeMode = kFadeNormal;
  fadeStep = static_cast<int16_t>(step);
  fadeMax = max == -1 ? 255 : static_cast<uint8_t>(max);
  fadeMin = min == -1 ? 0 : static_cast<uint8_t>(min);
  if (step >= 0 && min != -1) SetOpacity(min);
  if (step < 0 && max != -1) SetOpacity(max);
  return true;
}

void CSceneObject::StartCrossFade(const char* fileName, int32_t step, int32_t max, int32_t min) {
  fadeStep = static_cast<int16_t>(step != 0 ? step : 1);
  fadeMin = static_cast<uint8_t>(min);
  fadeMode = kFadeCross;
  fadeMax = static_cast<uint8_t>(max);

  // Layer 1 takes the old picture over as it is; layer 0 keeps its place
  // and look but no picture, ready for the new one. The old picture's
  // filter record stays with the old picture.
  layers_[1]->Reset();
  std::swap(layers_[0], layers_[1]);
  CSurface& fresh = *layers_[0];
  const CSurface& old = *layers_[1];
  fresh.x = old.x;
  fresh.y = old.y;
  fresh.colour = old.colour;
  fresh.flags = old.flags;
  fresh.opacity = old.opacity;
  fresh.contentKind = old.contentKind;
  fresh.reserved = old.reserved;
  fresh.dirty = old.dirty;
  // An unreadable picture was reported; the layer shows empty.
  static_cast<void>(LoadLayer(fileName, 0, nullptr, 100));

  CSurface& oldPicture = *layers_[1];
  CSurface& newPicture = *layers_[0];
  const bool oldHasAlpha = oldPicture.UseAlpha();
  newPicture.opacity = oldHasAlpha ? static_cast<uint8_t>(min) : static_cast<uint8_t>(max);
  oldPicture.opacity = static_cast<uint8_t>(max);
  for (CSurface* layer : {&newPicture, &oldPicture}) {
    layer->SetVisible(true);
    layer->contentKind = CSurface::kContentImage;
  }
  newPicture.SetUseAlpha(oldHasAlpha);
}

void CSceneObject::StartGhost(const char* fileName, int32_t step, int32_t max, int32_t min) {
  fadeMode = kFadeGhost;
  fadeStep = static_cast<int16_t>(step);
  fadeMax = static_cast<uint8_t>(max);
  fadeMin = static_cast<uint8_t>(min);
  if (fileName && fileName[0]) {
    ClearLayers();
    // An unreadable picture was reported; the layer shows empty.
    static_cast<void>(LoadLayer(fileName, 0, nullptr, 100));
  }
  Flatten(0);
  layers_[1]->CopyFrom(layers_[0].get());
  SetOpacity(step < 0 ? 255 : 0);
  layers_[0]->SetVisible(true);
  layers_[1]->SetVisible(true);
}

void CSceneObject::StartShake(int32_t count, int32_t amplitude) {
  const ShakeBox box = Shake();
  box.left = Saturate(int64_t{x} - amplitude);
  box.top = Saturate(int64_t{y} - amplitude);
  box.right = Saturate(int64_t{x} + amplitude);
  box.bottom = Saturate(int64_t{y} + amplitude);
  moveMode = kMoveShake;
  moveCounter = static_cast<uint16_t>(count);
}

void CSceneObject::StopMove() {
  moveA = moveB = moveC = moveD = 0;
  moveMode = kMoveNone;
}

bool CSceneObject::Update() {
  bool busy = false;
  if (fadeStep != 0) {
    busy = true;
    UpdateFade();
    if (fadeStep == 0 && services_ && services_->queue)
      // A full queue drops the done notice, as a lost window message would.
      static_cast<void>(services_->queue->Post(platform::WM_FADEDONE, reinterpret_cast<uintptr_t>(this), 1));
  }
  UpdateMove(&busy);
  return busy;
}

void CSceneObject::UpdateFade() {
  switch (fadeMode) {
    case kFadeNormal:
    case kFadeGhost: {
      int32_t o = GetOpacity() + fadeStep;
      if (o <= fadeMin) {
        o = fadeMin;
        fadeStep = 0;
      }
      if (o >= fadeMax) {
        o = fadeMax;
        fadeStep = 0;
      }
      SetOpacity(o);
      if (fadeMode == kFadeGhost) {
        layers_[0]->x = (255 - layers_[0]->opacity) >> 5;
        layers_[1]->x = -((255 - layers_[1]->opacity) >> 5);
        // The copies drift apart: their new places need drawing too.
        dirty.Union(LocalBounds());
      }
      break;
    }
    case kFadeCross: {
      int32_t o = layers_[1]->opacity - fadeStep;
      if (o <= fadeMin) {
        o = fadeMin;
        fadeStep = 0;
      }
      // A falling step would only wrap round; it ends at full opacity.
      if (o > 255) {
        o = 255;
        fadeStep = 0;
      }
      MarkDirty();
      dirty.Union(LocalBounds(0));
      dirty.Union(LocalBounds(1));
      layers_[0]->opacity = 255;
      layers_[1]->opacity = static_cast<uint8_t>(o);
      if (layers_[1]->opacity == 0) {
        MarkDirty();
        layers_[1]->Reset();
        layers_[1]->SetVisible(false);
        layers_[1]->contentKind = CSurface::kContentPlain;
        fadeMode = kFadeNone;
        fadeStep = 0;
      }
      break;
    }
    default:
      // Nothing that could run it: the fade is over.
      fadeStep = 0;
      break;
  }
}

void CSceneObject::UpdateMove(bool* busy) {
  switch (moveMode) {
    case kMoveLinear: StepLinear(busy); break;
    case kMoveShake: StepShake(busy); break;
    case kMoveAnimate: StepAnimation(); break;
    case kMoveBlink: StepBlink(); break;
    case kMoveScroll: StepScroll(busy); break;
    case kMoveDrift: StepDrift(); break;
    default: break;
  }
}

void CSceneObject::StepLinear(bool* busy) {
  *busy = true;
  const MovePath path = Path();
  // Speed 0 would never get anywhere: it arrives at once.
  int32_t t = moveSpeed == 0 ? kMoveEnd : moveCounter + 512 / moveSpeed;
  if (t > kMoveEnd) t = kMoveEnd;
  MoveTo(Saturate(path.fromX + (int64_t{path.toX} - path.fromX) * t / kMoveEnd),
         Saturate(path.fromY + (int64_t{path.toY} - path.fromY) * t / kMoveEnd));
  if (t == kMoveEnd)
    moveMode = kMoveNone;
  else
    moveCounter = static_cast<uint16_t>(t);
}

void CSceneObject::StepShake(bool* busy) {
  *busy = true;
  const ShakeBox box = Shake();
  const auto cx = static_cast<int32_t>((int64_t{box.left} + box.right) / 2);
  const auto cy = static_cast<int32_t>((int64_t{box.top} + box.bottom) / 2);
  const uint16_t c = moveCounter;
  int32_t px = cx, py = cy;
  if (c <= 1) {
    // The last shake (a count of 0 included) settles in the middle.
    moveMode = kMoveNone;
    moveCounter = 0;
  } else {
    switch (c % 4) {
      case 0: px = box.left; break;
      case 1: py = box.top; break;
      case 2: px = box.right; break;
      default: py = box.bottom; break;
    }
    moveCounter = static_cast<uint16_t>(c - 1);
  }
  MoveTo(px, py);
}

void CSceneObject::StepAnimation() {
  int created = 0;
  for (const auto& layer : layers_) created += layer->IsCreated() ? 1 : 0;
  if (created == 0) return;  // nothing to animate
  moveCounter = static_cast<uint16_t>((moveCounter + 1) % (kTicksPerFrame * created));
  const int shown = moveCounter / kTicksPerFrame;
  assert(shown < created);
  for (int i = 0; i < kLayerCount; ++i) {
    CSurface& layer = *layers_[i];
    // The frame that goes away leaves its place to redraw.
    if (i != shown && layer.Visible() && layer.IsCreated() && layer.opacity > 0) dirty.Union(LocalBounds(i));
    layer.SetVisible(i == shown);
    if (i == shown && layer.opacity > 0) layer.MarkDirty();
  }
}

// The opacity's lowest bit says which way it goes.
void CSceneObject::StepBlink() {
  int32_t o = GetOpacity();
  if (o & 1) {
    o += moveSpeed;
    if (o > 255) o = 254;
  } else {
    o -= moveSpeed;
    if (o < 0) o = 1;
  }
  SetOpacity(o);
}

// The speed is a signed step of y.
void CSceneObject::StepScroll(bool* busy) {
  *busy = true;
  const ScrollBand band = Band();
  const int64_t ny = int64_t{y} + static_cast<int8_t>(moveSpeed);
  const int64_t bottomEdge = band.bottomEdge, bottomFull = band.bottomFull;
  const int64_t topFull = band.topFull, topEdge = band.topEdge;
  int64_t o = 255;
  if (ny < topEdge || ny > bottomEdge)
    o = 0;
  else if (bottomFull < ny && ny <= bottomEdge)
    o = (bottomEdge - ny) * 255 / (bottomEdge - bottomFull);
  else if (topEdge <= ny && ny < topFull)
    o = (ny - topEdge) * 255 / (topFull - topEdge);
  SetOpacity(static_cast<int32_t>(o));
  MoveTo(x, Saturate(ny));
}

void CSceneObject::StepDrift() {
  const DriftStep step = Drift();
  MoveTo(Saturate(int64_t{x} + step.dx), Saturate(int64_t{y} + step.dy));
}

void CSceneObject::DrawInto(CSurface& back, const CRect* clip) const {
  const int32_t offset = state == kStatePressed ? 1 : 0;
  for (const auto& layer : layers_)
    if (layer->Visible()) back.Draw(*layer, x + offset, y + offset, clip);
}

// ---- the object record ---------------------------------------------------------------

std::vector<uint8_t> CSceneObject::SaveRecord() const {
  CByteWriter w;
  for (const auto& layer : layers_) {
    const std::vector<uint8_t> record = layer->SaveRecord();
    w.U32(static_cast<uint32_t>(record.size()));
    w.Bytes(record.data(), record.size());
  }
  const std::vector<uint8_t> textRecord = text.SaveRecord();
  w.Bytes(textRecord.data(), textRecord.size());
  w.I32(x);
  w.I32(y);
  w.I32(moveA);
  w.I32(moveB);
  w.I32(moveC);
  w.I32(moveD);
  w.U8(moveMode);
  w.U8(moveSpeed);
  w.U16(moveCounter);
  w.U8(kind);
  w.U8(state);
  w.U8(pressState);
  w.U8(fadeMode);
  w.I16(fadeStep);
  w.U8(fadeMax);
  w.U8(fadeMin);
  w.Bytes(label, kLabelSize);
  return w.bytes();
}

bool CSceneObject::LoadRecord(const uint8_t* record, size_t size, int32_t alphaSetting) {
  // Check that every piece fits before anything is touched.
  CByteReader probe(record, size);
  size_t layerStart[kLayerCount] = {};
  uint32_t layerSize[kLayerCount] = {};
  for (int i = 0; i < kLayerCount; ++i) {
    layerSize[i] = probe.U32();
    layerStart[i] = probe.position();
    if (!probe.ok() || (layerSize[i] > 0 && layerSize[i] < CSurface::kRecordHeaderSize) ||
        !probe.Skip(layerSize[i]))
      return false;
  }
  const size_t textStart = probe.position();
  CTextStyle loadedText;
  size_t textSize = 0;
  if (!loadedText.LoadRecord(record + textStart, size - textStart, &textSize)) return false;
  if (!probe.Skip(textSize) || probe.remaining() < kRecordTailSize) return false;

  const int32_t recordX = probe.I32();
  const int32_t recordY = probe.I32();

  // What the object showed goes, so its place is left to redraw; that place
  // stays where it is on screen when the record puts the object elsewhere.
  // The layers bring their own new areas.
  ClearLayers();
  text.Reset();
  SetPosition(recordX, recordY);
  // A layer whose picture cannot be read again stays empty; the rest of
  // the object still loads.
  for (int i = 0; i < kLayerCount; ++i)
    if (layerSize[i] > 0) static_cast<void>(layers_[i]->LoadRecord(record + layerStart[i], layerSize[i], Images()));
  text = loadedText;

  moveA = probe.I32();
  moveB = probe.I32();
  moveC = probe.I32();
  moveD = probe.I32();
  moveMode = probe.U8();
  moveSpeed = probe.U8();
  moveCounter = probe.U16();
  kind = probe.U8();
  state = probe.U8();
  pressState = probe.U8();
  fadeMode = probe.U8();
  fadeStep = probe.I16();
  fadeMax = probe.U8();
  fadeMin = probe.U8();
  probe.Text(label, kLabelSize);

  for (int i = 0; i < kLayerCount; ++i) {
    CSurface& layer = *layers_[i];
    if (!layer.IsCreated()) continue;
    const uint32_t content = layer.contentKind;
    if (content == CSurface::kContentPlain) {
      layer.Fill(0);
    } else if (content == CSurface::kContentText) {
      layer.Fill(0);
      DrawRestoredText(layer);
    } else if (content >= CSurface::kContentPanel0 && content < CSurface::kContentPanel0 + 4) {
      // Drawing a panel shows it; the record knows whether it was shown (a
      // button shows only the face of its state).
      const bool shown = layer.Visible();
      CreatePanel(i, nullptr, static_cast<int32_t>(content - CSurface::kContentPanel0));
      layer.x = layer.y = 0;
      layer.SetVisible(shown);
    }
  }
  if (kind == kKindMessageWindow) layers_[0]->opacity = static_cast<uint8_t>((int64_t{alphaSetting} + 14) * 2);
  return true;
}
