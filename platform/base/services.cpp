/*
 * Routes boxes, tones, the wait indicator and program launches through one replaceable object.
 * Each free function looks up the installed object at the moment of the call and forwards to it,
 * so a replacement takes effect from the next call on. Two of them first cut their text into
 * lines.
 */
#include "platform/base/services.h"

#include "platform/base/text.h"

namespace vivuz {
namespace {

// Used until the program or a test installs its own: shows nothing, answers no, opens every
// document and runs no program.
class SilentServices : public Services {
 public:
  void errorBox(const std::string&, const std::string&) override {}
  void messageBox(const std::string&, const std::string&) override {}
  void textBox(const std::vector<std::string>&, const std::string&) override {}
  bool questionBox(const std::string&, const std::string&) override { return false; }
  int alertBox(const std::string&, const std::vector<std::string>&, const std::string&,
               int) override {
    // Zero is the answer for a box closed without choosing, since buttons count from 1.
    return 0;
  }
  bool yesNo(const std::string&, const std::string&, const std::string&,
             const std::string&) override {
    return false;
  }
  void tableInUse(const std::string&) override {}
  void tone(int, int) override {}
  void waitOn(const std::string&) override {}
  void waitOff() override {}
  bool openDocument(const std::string&) override { return true; }
  int runProgram(const std::filesystem::path&, const std::vector<std::string>&, bool) override {
    return 0;
  }
};

SilentServices& silent() {
  static SilentServices s;
  return s;
}

// Returned by reference so installServices can assign through it. The static inside is set up on
// first use, so calls made during static initialisation already find the silent default.
Services*& current() {
  static Services* s = &silent();
  return s;
}

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == sep) {
      out.push_back(cur);
      // With '\r' as separator line feeds are dropped, so "a\r\nb" gives "a" and "b"; with ';'
      // they stay in the line.
      cur.clear();
    } else if (!(sep == '\r' && c == '\n')) {
      cur += c;
    }
  }
  // The last piece is added even when empty: "a;" gives "a" and "", and empty text gives one empty
  // line.
  out.push_back(cur);
  return out;
}

}  // namespace

Services& services() { return *current(); }

// The pointer is never null, which lets services() dereference it unchecked. An installed object
// must outlive its use here, and the switch takes no lock.
void installServices(Services* s) { current() = s ? s : &silent(); }

void C_GRESKA(const std::string& text, const std::string& title) { services().errorBox(text, title); }
void C_PORUKA(const std::string& text, const std::string& title) { services().messageBox(text, title); }
void C_PROCITAJ(const std::string& text, const std::string& title) {
  services().textBox(split(text, '\r'), title);
}
void C__PROCITAJ(const std::string& text, const std::string& title) {
  services().textBox(split(text, ';'), title);
}
bool C__NEDA(const std::string& text, const std::string& title) {
  return services().questionBox(text, title);
}
int ALERTBOX(const std::string& text, const std::vector<std::string>& buttons,
             const std::string& title, int picture) {
  return services().alertBox(text, buttons, title, picture);
}
bool F_ND(const std::string& line1, const std::string& line2, const std::string& mark,
          const std::string& title) {
  return services().yesNo(line1, line2, mark, title);
}
void S_NET(const std::string& table) { services().tableInUse(table); }
void TONE(int frequency, int duration) { services().tone(frequency, duration); }
// At 1/18 s a unit, 3 lasts about 0.17 s.
void TON_GRESKE() { TONE(300, 3); }
void TON_PORUKE() { TONE(800, 2); }
void EC_P(const std::string& text) { services().waitOn(text); }
void EC_K() { services().waitOff(); }

}  // namespace vivuz
