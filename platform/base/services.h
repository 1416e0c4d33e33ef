#pragma once
// The one way the system shows boxes, sounds tones, shows a wait indicator, opens documents
// and runs other programs. The program installs the windowed implementation; tests install
// ScriptedServices (testing/base/scripted_services.h), which records every call and answers
// from a queue.
#include <filesystem>
#include <string>
#include <vector>

namespace vivuz {

class Services {
 public:
  virtual ~Services() = default;
  // Error box; "\r" (or "\n") in the text breaks lines.
  virtual void errorBox(const std::string& text, const std::string& title) = 0;
  // Message box, lines as errorBox.
  virtual void messageBox(const std::string& text, const std::string& title) = 0;
  // Read-only text box of several lines.
  virtual void textBox(const std::vector<std::string>& lines, const std::string& title) = 0;
  // Question box with "Da"/"Ne"; true = yes.
  virtual bool questionBox(const std::string& text, const std::string& title) = 0;
  // Box with the given buttons; the number (from 1) of the button chosen, 0 = closed.
  // `picture` names one of the program's bitmaps (0 = none).
  virtual int alertBox(const std::string& text, const std::vector<std::string>& buttons,
                       const std::string& title, int picture) = 0;
  // Yes/no box of two lines with a mark ("?" question, "X" warning); true = yes.
  virtual bool yesNo(const std::string& line1, const std::string& line2, const std::string& mark,
                     const std::string& title) = 0;
  // Notice that a table is in use on another workstation (name may be empty).
  virtual void tableInUse(const std::string& table) = 0;
  // Tone: frequency in hertz, duration in 1/18 s.
  virtual void tone(int frequency, int duration) = 0;
  virtual void waitOn(const std::string& text) = 0;
  virtual void waitOff() = 0;
  // Opens a file or web page with the program the desktop associates with it.
  virtual bool openDocument(const std::string& pathOrUrl) = 0;
  // Runs a program with an argument list (never through a shell). With `wait`, returns its
  // exit code (-1 when it could not be started); without, 0 when it started.
  virtual int runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                         bool wait) = 0;
};

Services& services();
// Installs the implementation in use (not owned); nullptr restores the silent default.
void installServices(Services* s);

// The system's names for the boxes and tones.
void C_GRESKA(const std::string& text, const std::string& title = "");
void C_PORUKA(const std::string& text, const std::string& title = "");
void C_PROCITAJ(const std::string& text, const std::string& title = "");   // lines by "\r"
void C__PROCITAJ(const std::string& text, const std::string& title = "");  // lines by ";"
bool C__NEDA(const std::string& text, const std::string& title = "");
int ALERTBOX(const std::string& text, const std::vector<std::string>& buttons,
             const std::string& title = "", int picture = 0);
bool F_ND(const std::string& line1, const std::string& line2, const std::string& mark,
          const std::string& title);
void S_NET(const std::string& table = "");
void TONE(int frequency, int duration);
void TON_GRESKE();
void TON_PORUKE();
void EC_P(const std::string& text = "Sačekajte...");
void EC_K();

}  // namespace vivuz
