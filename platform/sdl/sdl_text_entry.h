// The SDL text entry box and name dialog: SDL text input with the input
// method's composition, the shared editing model, and the box drawn over
// the window's picture.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_input.h"
#include "platform/text_entry_model.h"

namespace platform {

// What the box needs of the platform around it.
class ISdlTextEntryHost {
 public:
  virtual ~ISdlTextEntryHost() = default;
  // The main window (null before it exists or once it is destroyed).
  virtual IWindow* MainWindowIfAlive() = 0;
  virtual SdlWindowGeometry CurrentGeometry() = 0;
  // Draws the window again, picture and overlays, and shows it.
  virtual void Redraw() = 0;
  // An event that arrives while the modal dialog disables the main window:
  // posted messages and a close request wait for the dialog's end, the
  // window repaints, key and button state is kept up; the rest is lost.
  virtual void WhileDisabled(const SDL_Event& e) = 0;
};

// Frees what an event owns (dropped file names, long compositions) once it
// has been handled.
void FreeSdlEventText(const SDL_Event& e);

class CSdlTextEntry : public ITextEntry, public INameDialog {
 public:
  explicit CSdlTextEntry(ISdlTextEntryHost& host) : host_(host) {}
  ~CSdlTextEntry() override;
  CSdlTextEntry(const CSdlTextEntry&) = delete;
  CSdlTextEntry& operator=(const CSdlTextEntry&) = delete;

  // ITextEntry
  [[nodiscard]] bool Create(IWindow* parent, IFontService* fonts) override;
  void Destroy() override;
  bool Exists() const override { return exists_; }
  void Show(bool shown) override;
  bool IsShown() const override { return exists_ && shown_; }
  void SetText(std::string_view sjis) override;
  std::string GetText() const override { return exists_ ? box_.model.Text() : std::string(); }
  void SetLimit(int bytes) override;
  void Move(int x, int y, int width, int height) override;
  void SetFont(std::shared_ptr<IFont> font, int cellHeight) override;

  // INameDialog
  [[nodiscard]] bool Run(int x, int y, std::string_view sjisName, std::string* sjisTyped) override;

  // An event of the main window's loop. True when it was the shown box's:
  // typing and editing keys change the box, a press on it places the caret,
  // and the keys it does not edit with come out as WM_TEXTENTRYKEYDOWN.
  bool HandleEvent(const SDL_Event& e, const SdlWindowGeometry& g, std::vector<Message>* out);
  // Draws the box and the dialog over the picture just copied.
  void DrawOverlay(SDL_Renderer* renderer, const SdlWindowGeometry& g);
  // The renderer is going: the textures made with it go first.
  void ReleaseTextures();

 private:
  // One box on the screen: its model, where it lies, its picture.
  struct Overlay {
    CTextEntryModel model;
    CTextEntryLayout layout;
    std::shared_ptr<IFont> font;
    std::vector<uint32_t> pixels;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0, textureHeight = 0;
    bool dirty = true;
  };

  // Typing and editing for a box with the focus; true when it changed.
  bool Edit(Overlay& o, const SDL_Event& e, bool* enter, uint32_t* otherKey);
  void Changed(Overlay& o);
  void Draw(Overlay& o, SDL_Renderer* renderer, const SdlWindowGeometry& g);
  // Text input follows the focus; the candidate window sits at the box.
  void UpdateTextInput();
  std::shared_ptr<IFont> SystemFont();

  ISdlTextEntryHost& host_;
  IFontService* fonts_ = nullptr;
  bool exists_ = false;
  bool shown_ = false;
  bool pressInBox_ = false;
  std::shared_ptr<IFont> systemFont_;
  Overlay box_;
  Overlay dialog_;
  bool dialogOpen_ = false;
};

}  // namespace platform
