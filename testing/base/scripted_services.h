#pragma once
// The services of the tests and benchmarks: every box, tone, wait window, document and program
// run is recorded, and questions are answered from a queue. No library of the program links
// this.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/services.h"

namespace vivuz {

// Records every call; answers questions from a queue (an empty queue answers no / 0).
class ScriptedServices : public Services {
 public:
  struct Call {
    std::string kind;   // "error", "message", "text", "question", "alert", "yesno", "net",
                        // "tone", "waitOn", "waitOff", "open", "run"
    std::string text;   // text, lines joined by "\n", document or program
    std::string title;  // title, or the arguments joined by " " for "run"
    std::vector<std::string> extra;  // buttons, mark, ...
  };
  std::vector<Call> calls;
  std::vector<int> answers;  // consumed from the front
  // Called for runProgram; returns the exit code. Without it a run returns 0.
  std::function<int(const std::filesystem::path&, const std::vector<std::string>&, bool)> runner;
  bool openResult = true;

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

  // The calls of one kind, in order.
  std::vector<Call> of(const std::string& kind) const;
  int count(const std::string& kind) const { return static_cast<int>(of(kind).size()); }

 private:
  int nextAnswer();
};

// Installs a ScriptedServices for the lifetime of this object (tests).
class ScopedScriptedServices {
 public:
  ScopedScriptedServices() { installServices(&s); }
  ~ScopedScriptedServices() { installServices(nullptr); }
  ScriptedServices* operator->() { return &s; }
  ScriptedServices& operator*() { return s; }

 private:
  ScriptedServices s;
};

}  // namespace vivuz
