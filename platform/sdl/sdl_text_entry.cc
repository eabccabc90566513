/*
 * Runs two editable text overlays on one SDL window: a box fed by the main loop through
 * HandleEvent, and a modal dialog that takes events itself in Run. Both send typing through Edit,
 * which changes the overlay's model; Changed then marks its pixels stale and asks the host to
 * redraw, and DrawOverlay repaints and uploads what is stale. Layouts are kept in picture
 * coordinates and converted where they meet SDL: ToPicture for the mouse, ToWindow for the input
 * method, ToOutput for the renderer. While dialogOpen_ is set, the dialog has the text input and
 * HandleEvent refuses events for the box.
 */
#include "platform/sdl/sdl_text_entry.h"

#include <algorithm>

namespace platform {

namespace {

// Scales both edges and subtracts, instead of scaling the width, so that rectangles that touch in
// the picture still touch on screen. With a 640 wide picture shown 960 wide at fit.x 0, x 101 and
// width 101 give edges 151 and 303, so 152 pixels; scaling the width alone would give 151 and
// leave a gap.
SDL_Rect ToOutput(const SdlWindowGeometry& g, int x, int y, int width, int height) {
  // An empty picture size would divide by zero, so 1 stands in; 64 bits keep the products from
  // overflowing an int.
  const int64_t pw = g.fit.pictureWidth > 0 ? g.fit.pictureWidth : 1;
  const int64_t ph = g.fit.pictureHeight > 0 ? g.fit.pictureHeight : 1;
  const int x0 = g.fit.x + static_cast<int>(int64_t{x} * g.fit.width / pw);
  const int y0 = g.fit.y + static_cast<int>(int64_t{y} * g.fit.height / ph);
  const int x1 = g.fit.x + static_cast<int>(int64_t{x + width} * g.fit.width / pw);
  const int y1 = g.fit.y + static_cast<int>(int64_t{y + height} * g.fit.height / ph);
  return {x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0)};
}

}  // namespace

void FreeSdlEventText(const SDL_Event& e) {
  if (e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) SDL_free(e.drop.file);
  if (e.type == SDL_TEXTEDITING_EXT) SDL_free(e.editExt.text);
}

// ReleaseTextures nulls each pointer, so this destroys nothing twice when the textures went
// earlier with their renderer.
CSdlTextEntry::~CSdlTextEntry() { ReleaseTextures(); }

// Refuses a second box, and a parent that is not the live main window. The font service is kept as
// a plain pointer and must stay valid until Destroy; it may be null, and SystemFont then gives
// null.
bool CSdlTextEntry::Create(IWindow* parent, IFontService* fonts) {
  if (!parent || exists_ || parent != host_.MainWindowIfAlive()) return false;
  fonts_ = fonts;
  exists_ = true;
  shown_ = false;
  box_.model = CTextEntryModel();
  box_.layout = CTextEntryLayout();
  box_.layout.SetCellHeight(kTextEntrySystemFontHeight);
  box_.font = SystemFont();
  // A texture can remain from a box destroyed earlier, since Destroy keeps it; this makes the next
  // Draw paint over its old content.
  box_.dirty = true;
  return true;
}

void CSdlTextEntry::Destroy() {
  if (!exists_) return;
  exists_ = false;
  shown_ = false;
  pressInBox_ = false;
  box_.font.reset();
  // The cached font goes with the service that made it, as the next Create may bring another.
  systemFont_.reset();
  fonts_ = nullptr;
  // Comes after the flags are cleared, because it reads them to decide whether anything still has
  // the focus.
  UpdateTextInput();
}

// Made on first use and then shared; when creation gives null, the next call tries again.
std::shared_ptr<IFont> CSdlTextEntry::SystemFont() {
  if (!systemFont_ && fonts_) {
    FontRequest font;
    font.face = "";
    font.height = kTextEntrySystemFontHeight;
    systemFont_ = fonts_->CreateFont(font);
  }
  return systemFont_;
}

void CSdlTextEntry::Show(bool shown) {
  if (!exists_) return;
  shown_ = shown;
  if (!shown) {
    // Losing the focus ends a composition without taking it.
    box_.model.SetComposition("", 0);
    // Otherwise a box hidden in mid-press and shown again would claim a button release that is no
    // longer its own.
    pressInBox_ = false;
  }
  UpdateTextInput();
  Changed(box_);
}

void CSdlTextEntry::SetText(std::string_view sjis) {
  if (!exists_) return;
  box_.model.SetText(sjis);
  Changed(box_);
}

void CSdlTextEntry::SetLimit(int bytes) {
  if (exists_) box_.model.SetLimit(bytes);
}

void CSdlTextEntry::Move(int x, int y, int width, int height) {
  if (!exists_) return;
  box_.layout.SetBox(x, y, width, height, false);
  UpdateTextInput();
  Changed(box_);
}

void CSdlTextEntry::SetFont(std::shared_ptr<IFont> font, int cellHeight) {
  if (!exists_) return;
  // Noted before the move below empties the pointer, since the cell height depends on it too.
  const bool system = !font;
  box_.font = system ? SystemFont() : std::move(font);
  box_.layout.SetCellHeight(system ? kTextEntrySystemFontHeight : cellHeight);
  Changed(box_);
}

// The order matters: scrolling to the caret changes what is painted, and the overlay must be dirty
// before the host draws, or Draw would reuse the old texture.
void CSdlTextEntry::Changed(Overlay& o) {
  o.layout.KeepCaretVisible(o.model);
  o.dirty = true;
  host_.Redraw();
}

void CSdlTextEntry::UpdateTextInput() {
  const Overlay* focus = dialogOpen_ ? &dialog_ : (IsShown() ? &box_ : nullptr);
  if (!focus || !host_.MainWindowIfAlive()) {
    if (SDL_IsTextInputActive()) SDL_StopTextInput();
    return;
  }
  const SdlWindowGeometry g = host_.CurrentGeometry();
  const CTextEntryLayout& l = focus->layout;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // SDL wants this rectangle in window coordinates, not the output pixels that ToOutput gives.
  g.ToWindow(l.X(), l.Y(), &x0, &y0);
  g.ToWindow(l.X() + l.Width(), l.Y() + l.Height(), &x1, &y1);
  SDL_Rect r{x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0)};
  // The candidate window opens beside this rectangle.
  SDL_SetTextInputRect(&r);
  if (!SDL_IsTextInputActive()) {
    SDL_StartTextInput();
    SDL_SetTextInputRect(&r);
  }
}

// Returns true for each kind of event it takes, even when the text stays the same. Only a key
// press writes enter or otherKey, and at most one of them, so callers set both to false and 0
// first.
bool CSdlTextEntry::Edit(Overlay& o, const SDL_Event& e, bool* enter, uint32_t* otherKey) {
  switch (e.type) {
    case SDL_TEXTINPUT:
      // Committed text ends the composition even when the model takes none of it; otherwise the
      // composed text would stay in the box.
      if (o.model.TypeUtf8(e.text.text) || o.model.Composing()) {
        o.model.SetComposition("", 0);
        Changed(o);
      }
      return true;
    case SDL_TEXTEDITING:
      o.model.SetComposition(e.edit.text, e.edit.start);
      Changed(o);
      return true;
    case SDL_TEXTEDITING_EXT:
      o.model.SetComposition(e.editExt.text ? e.editExt.text : "", e.editExt.start);
      Changed(o);
      return true;
    case SDL_KEYDOWN: {
      // While composing, the keys belong to the input method.
      if (o.model.Composing()) return true;
      const uint32_t vk = VirtualKeyFromSdl(e.key.keysym.sym, e.key.keysym.scancode);
      const bool ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
      if (ctrl && vk == 'V') {
        if (char* clip = SDL_GetClipboardText()) {
          if (o.model.TypeUtf8(clip)) Changed(o);
          // SDL hands over a copy of the clipboard that the caller must free, whether or not it
          // was typed.
          SDL_free(clip);
        }
      } else if (ctrl && vk == 'A') {
        o.model.SelectAll();
        Changed(o);
      } else if (vk == VK_RETURN) {
        *enter = true;
      } else if (CTextEntryModel::IsEditingKey(vk)) {
        if (o.model.PressKey(vk)) Changed(o);
      } else {
        *otherKey = vk;
      }
      return true;
    }
    default:
      return false;
  }
}

bool CSdlTextEntry::HandleEvent(const SDL_Event& e, const SdlWindowGeometry& g,
                                std::vector<Message>* out) {
  if (!IsShown() || dialogOpen_) return false;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // Alt combinations are the main window's system keys.
      if (e.key.keysym.mod & KMOD_ALT) return false;
      if (e.type == SDL_KEYDOWN) {
        bool enter = false;
        uint32_t other = 0;
        Edit(box_, e, &enter, &other);
        const intptr_t lParam = KeyDownLParam(e.key.repeat != 0);
        if (enter) out->push_back({WM_TEXTENTRYKEYDOWN, VK_RETURN, lParam});
        if (other != 0) out->push_back({WM_TEXTENTRYKEYDOWN, other, lParam});
      }
      // Key releases are claimed as well, without a message, so the main window sees neither half
      // of a keystroke.
      return true;
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
    case SDL_TEXTEDITING_EXT: {
      bool enter = false;
      uint32_t other = 0;
      return Edit(box_, e, &enter, &other);
    }
    case SDL_MOUSEBUTTONDOWN: {
      if (e.button.button != SDL_BUTTON_LEFT) return false;
      int x = 0, y = 0;
      g.ToPicture(e.button.x, e.button.y, &x, &y);
      if (!box_.layout.Contains(x, y)) return false;
      pressInBox_ = true;
      // During a composition the press is still claimed, but the caret stays put.
      if (!box_.model.Composing()) {
        box_.model.SetCaret(box_.layout.HitTest(box_.model, x));
        Changed(box_);
      }
      return true;
    }
    case SDL_MOUSEBUTTONUP:
      // A release counts by where its press began, so it is claimed even when the pointer has left
      // the box.
      if (e.button.button != SDL_BUTTON_LEFT || !pressInBox_) return false;
      pressInBox_ = false;
      return true;
    default:
      return false;
  }
}

bool CSdlTextEntry::Run(int x, int y, std::string_view sjisName, std::string* sjisTyped) {
  if (dialogOpen_ || !sjisTyped || !host_.MainWindowIfAlive()) return false;
  dialogOpen_ = true;
  dialog_.model = CTextEntryModel();
  dialog_.model.SetText(sjisName);
  dialog_.model.SelectAll();
  dialog_.layout = CTextEntryLayout();
  dialog_.layout.SetBox(x, y, kNameDialogWidth, kNameDialogHeight, true);
  dialog_.layout.SetCellHeight(kNameDialogFontHeight);
  dialog_.font.reset();
  // There is a font service only between Create and Destroy; without one the dialog runs with a
  // null font.
  if (fonts_) {
    FontRequest font;
    font.face = kNameDialogFace;
    font.height = kNameDialogFontHeight;
    dialog_.font = fonts_->CreateFont(font);
  }
  UpdateTextInput();
  Changed(dialog_);

  // The dialog's own loop: the engine waits inside the command that opened
  // it, and the main window takes no input until Enter.
  bool confirmed = false;
  while (!confirmed) {
    SDL_Event e;
    // 0 means that waiting failed; the dialog then ends unconfirmed instead of spinning.
    if (SDL_WaitEvent(&e) == 0) break;
    host_.WhileDisabled(e);
    // A signal's close does not wait for a name: the dialog ends unanswered
    // and the close, kept by the host, reaches the window afterwards.
    if (e.type >= SDL_USEREVENT && e.user.code == static_cast<Sint32>(WM_CLOSE) &&
        reinterpret_cast<uintptr_t>(e.user.data1) == kCloseOnSignal)
      break;
    bool enter = false;
    uint32_t other = 0;
    switch (e.type) {
      case SDL_KEYDOWN:
        if (e.key.keysym.mod & KMOD_ALT) break;
        Edit(dialog_, e, &enter, &other);
        // Enter pressed during a composition does not confirm, since Edit returns before it looks
        // at the key.
        confirmed = enter;
        break;
      case SDL_TEXTINPUT:
      case SDL_TEXTEDITING:
      case SDL_TEXTEDITING_EXT:
        Edit(dialog_, e, &enter, &other);
        break;
      case SDL_MOUSEBUTTONDOWN: {
        if (e.button.button != SDL_BUTTON_LEFT || dialog_.model.Composing()) break;
        int px = 0, py = 0;
        host_.CurrentGeometry().ToPicture(e.button.x, e.button.y, &px, &py);
        if (dialog_.layout.Contains(px, py)) {
          dialog_.model.SetCaret(dialog_.layout.HitTest(dialog_.model, px));
          Changed(dialog_);
        }
        break;
      }
      default:
        break;
    }
    // Comes last because the host and Edit read the event's text; the breaks inside the switch
    // still arrive here.
    FreeSdlEventText(e);
    // Handling the event may have destroyed the window, and no later event could then confirm the
    // name.
    if (!host_.MainWindowIfAlive()) break;
  }
  // Cleared before UpdateTextInput, so that text input goes back to a shown box or stops.
  dialogOpen_ = false;
  dialog_.font.reset();
  UpdateTextInput();
  host_.Redraw();
  // The caller's string is left untouched when no name was confirmed.
  if (!confirmed) return false;
  *sjisTyped = std::string(ShiftJisPrefix(dialog_.model.Text(), kNameDialogMaxBytes));
  return true;
}

void CSdlTextEntry::Draw(Overlay& o, SDL_Renderer* renderer, const SdlWindowGeometry& g) {
  const int w = o.layout.Width(), h = o.layout.Height();
  if (w <= 0 || h <= 0) return;
  if (o.dirty || !o.texture) {
    o.layout.Draw(o.model, o.font.get(), true, &o.pixels);
    // A streaming texture cannot change its size, so a resized box needs a new one; otherwise the
    // old one is refilled.
    if (o.texture && (o.textureWidth != w || o.textureHeight != h)) {
      SDL_DestroyTexture(o.texture);
      o.texture = nullptr;
    }
    if (!o.texture) {
      o.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                    SDL_TEXTUREACCESS_STREAMING, w, h);
      // dirty stays set here, so the next draw tries again.
      if (!o.texture) return;
      SDL_SetTextureBlendMode(o.texture, SDL_BLENDMODE_NONE);
      o.textureWidth = w;
      o.textureHeight = h;
    }
    // The pitch is in bytes, four to a pixel: a box 200 wide has rows of 800.
    SDL_UpdateTexture(o.texture, nullptr, o.pixels.data(), w * 4);
    o.dirty = false;
  }
  SDL_Rect dst = ToOutput(g, o.layout.X(), o.layout.Y(), w, h);
  SDL_RenderCopy(renderer, o.texture, nullptr, &dst);
}

// The dialog is drawn second so that it covers the box where they overlap.
void CSdlTextEntry::DrawOverlay(SDL_Renderer* renderer, const SdlWindowGeometry& g) {
  if (!renderer) return;
  if (IsShown()) Draw(box_, renderer, g);
  if (dialogOpen_) Draw(dialog_, renderer, g);
}

void CSdlTextEntry::ReleaseTextures() {
  for (Overlay* o : {&box_, &dialog_}) {
    if (o->texture) SDL_DestroyTexture(o->texture);
    o->texture = nullptr;
    o->dirty = true;
  }
}

}  // namespace platform
