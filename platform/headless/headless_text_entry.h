// The headless text entry box and name dialog: the shared editing model
// fed by the input script instead of a keyboard. Nothing is drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/text_entry_model.h"

namespace platform {

class CHeadlessTextEntry : public ITextEntry {
 public:
  [[nodiscard]] bool Create(IWindow* parent, IFontService* fonts) override;
  void Destroy() override;
  bool Exists() const override { return exists_; }
  void Show(bool shown) override;
  bool IsShown() const override { return exists_ && shown_; }
  void SetText(std::string_view sjis) override;
  std::string GetText() const override { return exists_ ? model_.Text() : std::string(); }
  void SetLimit(int bytes) override;
  void Move(int x, int y, int width, int height) override;
  void SetFont(std::shared_ptr<IFont> font, int cellHeight) override;

  // Scripted input while the box has the focus (it is shown).
  bool HasFocus() const { return IsShown(); }
  void Type(std::string_view sjis);
  // An editing key edits and gives false; any other key gives true: it is
  // to be posted as WM_TEXTENTRYKEYDOWN.
  bool KeyDown(uint32_t vk);
  bool Contains(int x, int y) const { return IsShown() && layout_.Contains(x, y); }
  void ClickAt(int x);

 private:
  bool exists_ = false;
  bool shown_ = false;
  CTextEntryModel model_;
  CTextEntryLayout layout_;
};

class CHeadlessNameDialog : public INameDialog {
 public:
  struct Host {
    // Whether the main window is there to own the dialog.
    std::function<bool()> hasWindow;
    // A scripted answer due now, taken (false: none).
    std::function<bool(std::string* sjisName)> takeAnswer;
    // Lets virtual time run on to the next scripted event and delivers it;
    // false when none is left.
    std::function<bool()> waitForInput;
  };
  explicit CHeadlessNameDialog(Host host) : host_(std::move(host)) {}

  [[nodiscard]] bool Run(int x, int y, std::string_view sjisName, std::string* sjisTyped) override;

  // Scripted input while it is open.
  bool IsOpen() const { return open_; }
  void Type(std::string_view sjis);
  void KeyDown(uint32_t vk);

 private:
  Host host_;
  bool open_ = false;
  bool confirmed_ = false;
  CTextEntryModel model_;
};

}  // namespace platform
