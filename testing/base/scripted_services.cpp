/*
 * Stands in for the user and the desktop by writing each request to one list, calls, in the order
 * made. Boxes that need a reply then take it from the answers queue, so a test must queue replies
 * in the order the questions will come. Documents and program runs take their result from
 * openResult and runner instead, and leave the queue alone.
 */
#include "testing/base/scripted_services.h"

namespace vivuz {
namespace {

// The separator goes before each element but the first: "a" and "b" with " " give "a b", and an
// empty list gives an empty string.
std::string join(const std::vector<std::string>& v, const std::string& sep) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) out += (i ? sep : "") + v[i];
  return out;
}

}  // namespace

// Each reply is used once. With the queue empty the 0 reads as no in questionBox and yesNo, and
// alertBox returns it as it is, a number that stands for no button.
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
  // The picture number follows the buttons in extra: two buttons and picture 15 give three
  // entries, the last "15".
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
  // Recorded before runner is called, so runner already finds its own run in calls. The wait flag
  // goes to runner only and is not recorded.
  calls.push_back({"run", program.string(), join(args, " "), args});
  return runner ? runner(program, args, wait) : 0;
}

// Returns copies, which stay valid when later calls make the list grow.
std::vector<ScriptedServices::Call> ScriptedServices::of(const std::string& kind) const {
  std::vector<Call> out;
  for (const auto& c : calls)
    if (c.kind == kind) out.push_back(c);
  return out;
}

}  // namespace vivuz
