#pragma once
// The compiled help file and the two user guides.
//
// HELPMAKE makes the help object for HLP/VIVUZ.CHM in the program folder; HELPSHOW opens that
// file with the desktop's viewer and, when it cannot be shown, names the file in a box titled
// "Nema CHM fajla:". VIVUZ_HLP and ODSTREL_HLP write their guide afresh to t.txt in the program
// folder (code page 1250, CR LF before each line) and show it in the text viewer.
#include <string>
#include <vector>

namespace vivuz {

// The help object: the compiled help file shown by the desktop's viewer.
class HelpObject {
 public:
  HelpObject() = default;
  HelpObject(std::string file, std::string title) : file_(std::move(file)), title_(std::move(title)) {}
  // False when the file is missing or no viewer could be started. The desktop viewer opens
  // the file at its start page: the topic is not passed on.
  bool showTopic(const std::string& topic) const;
  const std::string& file() const { return file_; }
  const std::string& title() const { return title_; }

 private:
  std::string file_;
  std::string title_;
};

extern std::string HtmlFajl;  // full path of the compiled help file
extern HelpObject oXbpHelp;

void HELPMAKE();
void HELPSHOW(const std::string& topic);
void VIVUZ_HLP();
void ODSTREL_HLP();

// The guides' lines as they are written to t.txt (for the given program and version lines).
std::vector<std::string> vivuzGuideLines(const std::string& program, const std::string& verzija);
std::vector<std::string> odstrelGuideLines(const std::string& program, const std::string& verzija);

}  // namespace vivuz
