#include "platform/base/services.h"

#include "platform/base/text.h"

namespace vivuz {
namespace {

// Used until the program or a test installs its own: records nothing, answers no.
class SilentServices : public ScriptedServices {};

SilentServices& silent() {
  static SilentServices s;
  return s;
}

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
      cur.clear();
    } else if (!(sep == '\r' && c == '\n')) {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

std::string join(const std::vector<std::string>& v, const std::string& sep) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) out += (i ? sep : "") + v[i];
  return out;
}

}  // namespace

Services& services() { return *current(); }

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
void TON_GRESKE() { TONE(300, 3); }
void TON_PORUKE() { TONE(800, 2); }
void EC_P(const std::string& text) { services().waitOn(text); }
void EC_K() { services().waitOff(); }

int ScriptedServices::nextAnswer() {
  if (answers.empty()) return 0;
  int a = answers.front();
  answers.erase(answers.begin());
  return a;
}

void ScriptedServices::errorBox(const std::string& text, const std::string& title) {
  calls.push_back({"error", text, title, {}});
}
void ScriptedServices::messageBox(const std::string& text, const std::string& title) {
  calls.push_back({"message", text, title, {}});
}
void ScriptedServices::textBox(const std::vector<std::string>& lines, const std::string& title) {
  calls.push_back({"text", join(lines, "\n"), title, lines});
}
bool ScriptedServices::questionBox(const std::string& text, const std::string& title) {
  calls.push_back({"question", text, title, {}});
  return nextAnswer() != 0;
}
int ScriptedServices::alertBox(const std::string& text, const std::vector<std::string>& buttons,
                               const std::string& title, int picture) {
  Call c{"alert", text, title, buttons};
  c.extra.push_back(std::to_string(picture));
  calls.push_back(c);
  return nextAnswer();
}
bool ScriptedServices::yesNo(const std::string& line1, const std::string& line2,
                             const std::string& mark, const std::string& title) {
  calls.push_back({"yesno", line1 + "\n" + line2, title, {mark}});
  return nextAnswer() != 0;
}
void ScriptedServices::tableInUse(const std::string& table) { calls.push_back({"net", table, "", {}}); }
void ScriptedServices::tone(int frequency, int duration) {
  calls.push_back({"tone", std::to_string(frequency), std::to_string(duration), {}});
}
void ScriptedServices::waitOn(const std::string& text) { calls.push_back({"waitOn", text, "", {}}); }
void ScriptedServices::waitOff() { calls.push_back({"waitOff", "", "", {}}); }
bool ScriptedServices::openDocument(const std::string& pathOrUrl) {
  calls.push_back({"open", pathOrUrl, "", {}});
  return openResult;
}
int ScriptedServices::runProgram(const std::filesystem::path& program,
                                 const std::vector<std::string>& args, bool wait) {
  calls.push_back({"run", program.string(), join(args, " "), args});
  return runner ? runner(program, args, wait) : 0;
}

std::vector<ScriptedServices::Call> ScriptedServices::of(const std::string& kind) const {
  std::vector<Call> out;
  for (const auto& c : calls)
    if (c.kind == kind) out.push_back(c);
  return out;
}

}  // namespace vivuz
