#pragma once
// The windowed implementation of the boxes, tones, wait window, document opener and program
// runner. The program installs it once at start (installServices(&qtServices)); tests keep
// ScriptedServices (testing/base), or drive these boxes through the test driver (testing/gui).
#include <string>

#include "platform/base/services.h"

namespace vivuz::gui {

class QtServices : public Services {
 public:
  void errorBox(const std::string& text, const std::string& title) override;
  void messageBox(const std::string& text, const std::string& title) override;
  void textBox(const std::vector<std::string>& lines, const std::string& title) override;
  bool questionBox(const std::string& text, const std::string& title) override;
  int alertBox(const std::string& text, const std::vector<std::string>& buttons,
               const std::string& title, int picture) override;
  bool yesNo(const std::string& line1, const std::string& line2, const std::string& mark,
             const std::string& title) override;
  void tableInUse(const std::string& table) override;
  void tone(int frequency, int duration) override;
  void waitOn(const std::string& text) override;
  void waitOff() override;
  bool openDocument(const std::string& pathOrUrl) override;
  int runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                 bool wait) override;

  // The program that opens files and web pages (the desktop's opener by default).
  std::string opener = "xdg-open";
  // Whether tones sound (the desktop's bell); off keeps the program silent.
  bool sound = true;
};

// Box texts: "\r\n", "\r" and "\n" all break lines.
std::string boxLines(const std::string& text);

}  // namespace vivuz::gui
