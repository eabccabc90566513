// CSceneObject: one of the 50 numbered objects the scene is stacked from,
// with four layers drawn in order at the object's position, a text style,
// and the fade and movement it runs tick by tick. Buttons, bars, the message
// window and text labels are objects too; their pointer behaviour is in
// scene_object_button.cc, the text operations in scene_object_text.cc.
//
// Layers keep fixed roles where the kind asks for them: a button's faces are
// layers 0 to 2, a bar's track is layer 0 and its thumb layers 1 and 2, text
// goes to layer 3, and a cross-fade keeps the new picture in layer 0 and the
// old one in layer 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/surface.h"
#include "graphics/text_style.h"
#include "platform/platform.h"

class CMouseCapture;

// The filters a script names with ADDFILTER, applied by name.
class INamedFilters {
 public:
  virtual ~INamedFilters() = default;
  // Applies every filter entry of that name to the surface.
  virtual void ApplyNamedFilter(const char* name, CSurface& surface) = 0;
};

// What objects reach outside themselves through. Owned by the engine and
// shared by all its objects; every pointer may be null (that service is
// then skipped), and members may be filled in after the objects are made.
struct SceneServices {
  ImageSources images;                       // pictures and the error box
  platform::IFontService* fonts = nullptr;   // text
  platform::IMessageQueue* queue = nullptr;  // WM_FADEDONE
  CMouseCapture* capture = nullptr;          // dragging a bar's thumb
  INamedFilters* filters = nullptr;          // LoadLayer's filter names
};

class CSceneObject {
 public:
  static constexpr int kLayerCount = 4;
  static constexpr int kTextLayer = 3;
  static constexpr size_t kLabelSize = 32;
  // The object record's fixed tail: seventeen words.
  static constexpr size_t kRecordTailSize = 68;

  // kind
  static constexpr uint8_t kKindPlain = 0;
  static constexpr uint8_t kKindButton = 1;
  static constexpr uint8_t kKindMessageWindow = 2;
  static constexpr uint8_t kKindVerticalBar = 4;
  static constexpr uint8_t kKindHorizontalBar = 5;
  static constexpr uint8_t kKindTextLabel = 6;

  // state of buttons and bars
  static constexpr uint8_t kStateDisabled = 0;
  static constexpr uint8_t kStateSelected = 1;
  static constexpr uint8_t kStateNormal = 3;
  static constexpr uint8_t kStatePointed = 4;
  static constexpr uint8_t kStatePressed = 5;
  static constexpr uint8_t kStateReset = 255;

  // pressState
  static constexpr uint8_t kPressIdle = 0;
  static constexpr uint8_t kPressOverThumb = 1;
  static constexpr uint8_t kPressHeld = 2;

  // moveMode
  static constexpr uint8_t kMoveNone = 0;
  static constexpr uint8_t kMoveLinear = 1;
  static constexpr uint8_t kMoveShake = 2;
  static constexpr uint8_t kMoveAnimate = 3;
  static constexpr uint8_t kMoveScroll = 4;
  static constexpr uint8_t kMoveBlink = 5;
  static constexpr uint8_t kMoveDrift = 6;

  // fadeMode
  static constexpr uint8_t kFadeNone = 0;
  static constexpr uint8_t kFadeNormal = 1;
  static constexpr uint8_t kFadeCross = 2;
  static constexpr uint8_t kFadeGhost = 3;

  // Linear moves run t from 0 to this.
  static constexpr int32_t kMoveEnd = 511;
  // Ticks each frame of an animation stays.
  static constexpr int32_t kTicksPerFrame = 3;

  explicit CSceneObject(int32_t id = 0, const SceneServices* services = nullptr);
  ~CSceneObject();
  CSceneObject(const CSceneObject&) = delete;
  CSceneObject& operator=(const CSceneObject&) = delete;

  void SetServices(const SceneServices* services) { services_ = services; }
  const SceneServices* Services() const { return services_; }

  // ---- fields, in record order ----
  int32_t x = 0, y = 0;
  // Four numbers whose meaning depends on moveMode; read and written
  // through the view of the mode (below).
  int32_t moveA = 0, moveB = 0, moveC = 0, moveD = 0;
  uint8_t moveMode = kMoveNone;
  uint8_t moveSpeed = 0;
  uint16_t moveCounter = 0;
  uint8_t kind = kKindPlain;
  uint8_t state = 0;
  uint8_t pressState = kPressIdle;
  uint8_t fadeMode = kFadeNone;
  int16_t fadeStep = 0;
  uint8_t fadeMax = 255;
  uint8_t fadeMin = 0;
  char label[kLabelSize] = {};
  CRect dirty;  // relative to (x, y)
  int32_t id = 0;
  CTextStyle text;

  // Layer 0..3; an index from outside goes through LayerAt.
  CSurface& Layer(int n) { return *layers_[n & 3]; }
  const CSurface& Layer(int n) const { return *layers_[n & 3]; }
  // Null for an index outside 0..3.
  [[nodiscard]] CSurface* LayerAt(int n) { return n >= 0 && n < kLayerCount ? layers_[n].get() : nullptr; }

  // ---- moveA..moveD as each mode means them ----
  // Linear: from (fromX, fromY) to (toX, toY).
  struct MovePath {
    int32_t &fromX, &fromY, &toX, &toY;
  };
  // Shake: the box around the start whose edges it jumps to.
  struct ShakeBox {
    int32_t &left, &top, &right, &bottom;
  };
  // Scroll: opacity by y, full from topFull to bottomFull, fading to 0 at
  // topEdge and bottomEdge (bottomEdge > bottomFull >= topFull > topEdge).
  struct ScrollBand {
    int32_t &bottomEdge, &bottomFull, &topFull, &topEdge;
  };
  // Drift: where it started, and the step of every tick.
  struct DriftStep {
    int32_t &startX, &startY, &dx, &dy;
  };
  MovePath Path() { return {moveA, moveB, moveC, moveD}; }
  ShakeBox Shake() { return {moveA, moveB, moveC, moveD}; }
  ScrollBand Band() { return {moveA, moveB, moveC, moveD}; }
  DriftStep Drift() { return {moveA, moveB, moveC, moveD}; }

  // ---- derived views ----
  bool IsShown() const;  // some created layer visible
  bool IsSeen() const;   // ... with opacity above 0
  uint8_t GetOpacity() const;
  // Union of created layers' bounds (layer offsets included), relative to
  // the object; layer -1 means all.
  CRect LocalBounds(int layer = -1) const;
  CRect ScreenBounds(int layer = -1) const;
  bool HitTest(int32_t px, int32_t py, int layer = -1) const;

  // ---- life cycle and layers ----
  void Reset(uint8_t newKind);
  void ClearLayers();
  // Reads a picture into layer n (alias references expand in the file
  // layer); with a filter name the named filter goes over layer 0.
  [[nodiscard]] bool LoadLayer(const char* fileName, int n, const char* filterName, int scale);
  // A BMP in memory into layer n; the object moves to (0, 0). The decode's
  // result.
  [[nodiscard]] bool LoadLayerData(const uint8_t* bmp, size_t size, int n);
  void FillLayer(uint32_t colour, const CRect* rect, int n);
  void FrameLayer(uint32_t colour, const CRect* rect, int n);
  void SetOpacity(int32_t value);
  bool MoveTo(int32_t nx, int32_t ny);
  // Every layer's dirty becomes rect, or its full rectangle.
  void MarkDirty(const CRect* rect = nullptr);
  void Flatten(int n);

  // ---- fades and movement ----
  bool StartFade(int32_t step, int32_t max, int32_t min);
  void StartCrossFade(const char* fileName, int32_t step, int32_t max, int32_t min);
  void StartGhost(const char* fileName, int32_t step, int32_t max, int32_t min);
  void StartShake(int32_t count, int32_t amplitude);
  void StopMove();
  // One tick; true while a fade or a move of mode 1, 2 or 4 runs.
  bool Update();

  // Draws the visible layers (one pixel right and down while pressed).
  void DrawInto(CSurface& back, const CRect* clip) const;

  // ---- text (layer 3) ----
  void SetTextArea(const CRect& rect);
  void ClearText();
  [[nodiscard]] bool SetText(const char* newText);
  void RenderText(const char* newText);
  void MakeTextLabel(const CTextStyle& style, int32_t shadowX, int32_t shadowY, uint32_t shadowColour,
                     bool outline, uint32_t outlineColour);
  void SetPlainText(const char* newText);

  // ---- buttons and bars ----
  void SetState(int32_t s);
  int32_t OnMouseMove(int32_t px, int32_t py);
  int32_t OnButtonDown(int32_t px, int32_t py);
  int32_t OnButtonUp(int32_t px, int32_t py);
  CRect ThumbRange() const;
  // The length of the thumb's travel; never below 0.
  int32_t ThumbTravel() const;
  int32_t GetBarValue(int32_t position) const;
  void SetBarValue(int32_t percent);
  bool IsActiveButton() const;
  void CreatePanel(int n, const CRect* rect, int32_t style);
  void CreateBar(const CRect& rect, int32_t thumbLength);

  // ---- the object record ----
  std::vector<uint8_t> SaveRecord() const;
  // Rebuilds the object from a record. alphaSetting is the system variable
  // "alpha", which decides a message window's translucency. False, with
  // the object untouched, when the record's pieces do not fit in it.
  [[nodiscard]] bool LoadRecord(const uint8_t* record, size_t size, int32_t alphaSetting);

 private:
  bool IsBar() const { return kind == kKindVerticalBar || kind == kKindHorizontalBar; }
  // Every change of position goes through here: what is waiting to be
  // redrawn is where the object was on screen, so it stays at that screen
  // place rather than travelling with the object.
  void SetPosition(int32_t nx, int32_t ny);
  int32_t ThumbPosition() const;
  void SetThumbPosition(int32_t position);
  void UpdateFade();
  // A text layer of a restored game: the object's text at x = 0, or
  // centred for centre alignment.
  void DrawRestoredText(CSurface& layer);
  // One tick of the move of moveMode; busy is set while one of modes 1, 2
  // or 4 runs.
  void UpdateMove(bool* busy);
  void StepLinear(bool* busy);
  void StepShake(bool* busy);
  void StepAnimation();
  void StepBlink();
  void StepScroll(bool* busy);
  void StepDrift();
  ImageSources Images() const;

  const SceneServices* services_ = nullptr;
  std::unique_ptr<CSurface> layers_[kLayerCount];
};

constexpr int kSceneObjectCount = 50;
