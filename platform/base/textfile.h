#pragma once
// Text files written line by line: code page 1250, CR LF before each line (so a file starts
// with an empty line and has no line break after its last line). The old file is erased
// first; the new one is written under a temporary name and renamed into place, so a failure
// leaves no half-written file, and it gets the permissions and group the old one had.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vivuz {

class TextFileWriter {
 public:
  explicit TextFileWriter(std::filesystem::path path);
  void line(std::string_view utf8);  // a new line: CR LF, then the text
  void text(std::string_view utf8);  // more text on the current line
  // Writes the file. False, with a message naming the file, when it could not be written
  // or a character has no code page 1250 code.
  bool close(std::string* error = nullptr);
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string content_;  // UTF-8
};

bool writeTextFile(const std::filesystem::path& path, const std::vector<std::string>& lines,
                   std::string* error = nullptr);

}  // namespace vivuz
