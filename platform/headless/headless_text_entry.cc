/*
 * Drives a text box and a modal name dialog from scripted input. The box passes edits on to its
 * model, then has the layout bring the caret back into view, so the two stay in step. The dialog's
 * Run either takes a ready answer at once or loops on the host's waitForInput; while it loops,
 * Type fills the model and KeyDown with Return ends the wait.
 */
#include "platform/headless/headless_text_entry.h"

#include <cstdio>

namespace platform {

// ---------------------------------------------------------------------------
// Box

bool CHeadlessTextEntry::Create(IWindow* parent, IFontService*) {
  if (!parent || exists_) return false;
  exists_ = true;
  shown_ = false;
  // A box made again after Destroy starts afresh here: Destroy only clears the flags and leaves
  // the old text in the model.
  model_ = CTextEntryModel();
  layout_ = CTextEntryLayout();
  layout_.SetCellHeight(kTextEntrySystemFontHeight);
  return true;
}

void CHeadlessTextEntry::Destroy() {
  exists_ = false;
  shown_ = false;
}

void CHeadlessTextEntry::Show(bool shown) {
  if (exists_) shown_ = shown;
}

void CHeadlessTextEntry::SetText(std::string_view sjis) {
  if (!exists_) return;
  model_.SetText(sjis);
  layout_.KeepCaretVisible(model_);
}

void CHeadlessTextEntry::SetLimit(int bytes) {
  if (exists_) model_.SetLimit(bytes);
}

void CHeadlessTextEntry::Move(int x, int y, int width, int height) {
  if (!exists_) return;
  layout_.SetBox(x, y, width, height, false);
  layout_.KeepCaretVisible(model_);
}

void CHeadlessTextEntry::SetFont(std::shared_ptr<IFont> font, int cellHeight) {
  if (!exists_) return;
  // Without a font the height passed in is ignored.
  layout_.SetCellHeight(font ? cellHeight : kTextEntrySystemFontHeight);
  layout_.KeepCaretVisible(model_);
}

void CHeadlessTextEntry::Type(std::string_view sjis) {
  model_.TypeShiftJis(sjis);
  layout_.KeepCaretVisible(model_);
}

bool CHeadlessTextEntry::KeyDown(uint32_t vk) {
  if (!CTextEntryModel::IsEditingKey(vk)) return true;
  model_.PressKey(vk);
  layout_.KeepCaretVisible(model_);
  return false;
}

void CHeadlessTextEntry::ClickAt(int x) {
  // While the model is composing, a click leaves the caret where it is.
  if (model_.Composing()) return;
  model_.SetCaret(layout_.HitTest(model_, x));
  layout_.KeepCaretVisible(model_);
}

// ---------------------------------------------------------------------------
// Name dialog

bool CHeadlessNameDialog::Run(int, int, std::string_view sjisName, std::string* sjisTyped) {
  if (open_ || !sjisTyped || !host_.hasWindow || !host_.hasWindow()) return false;
  model_ = CTextEntryModel();
  model_.SetText(sjisName);
  model_.SelectAll();
  std::string answer;
  if (host_.takeAnswer && host_.takeAnswer(&answer)) {
    // Typed over the name it shows, then Enter.
    model_.TypeShiftJis(answer);
    // An empty answer types nothing over the selection, so Backspace is what removes the shown
    // name.
    if (answer.empty()) model_.PressKey(VK_BACK);
    *sjisTyped = std::string(ShiftJisPrefix(model_.Text(), kNameDialogMaxBytes));
    return true;
  }
  open_ = true;
  // Reset for each run, since Return in an earlier one leaves it set.
  confirmed_ = false;
  while (!confirmed_) {
    // Input delivered inside this call can reach KeyDown and set confirmed_; an unset callback
    // counts as a script that has run out.
    if (!host_.waitForInput || !host_.waitForInput()) {
      std::fprintf(stderr,
                   "headless: the name dialog is open and the input script has nothing left to "
                   "answer it (answer-name, or type and key return); it closes unanswered\n");
      open_ = false;
      return false;
    }
  }
  *sjisTyped = std::string(ShiftJisPrefix(model_.Text(), kNameDialogMaxBytes));
  return true;
}

void CHeadlessNameDialog::Type(std::string_view sjis) { model_.TypeShiftJis(sjis); }

void CHeadlessNameDialog::KeyDown(uint32_t vk) {
  // Enter is the only way out; Escape and the rest do nothing here.
  if (vk == VK_RETURN) {
    // Closed at once: what follows in the script is the main window's.
    confirmed_ = true;
    open_ = false;
    return;
  }
  model_.PressKey(vk);
}

}  // namespace platform
