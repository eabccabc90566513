// A message box for tests: remembers every box shown (as Shift-JIS, exactly
// as the engine passed it) and answers from a queue, else the default.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"

struct ShownBox {
  std::string text;
  std::string caption;
  unsigned style = 0;
};

class CRecordingMessageBox : public platform::IMessageBox {
 public:
  int Show(const char* text, const char* caption, unsigned style) override {
    shown.push_back({text ? text : "", caption ? caption : "", style});
    if (!answers.empty()) {
      int a = answers.front();
      answers.pop_front();
      return a;
    }
    return platform::DefaultAnswer(style);
  }

  // The caption of a box as UTF-8, for readable assertions.
  std::string CaptionUtf8(size_t i) const { return platform::ShiftJisToUtf8(shown.at(i).caption); }
  std::string TextUtf8(size_t i) const { return platform::ShiftJisToUtf8(shown.at(i).text); }

  std::vector<ShownBox> shown;
  std::deque<int> answers;
};

// Shift-JIS bytes of a UTF-8 literal, for comparing against engine texts.
inline std::string Sjis(const char* utf8) { return platform::Utf8ToShiftJis(utf8); }
