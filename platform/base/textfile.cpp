/*
 * Gathers the whole text in memory as UTF-8 and touches the disk only in close(), which converts
 * it, removes the old file and writes the new one; writeTextFile does all of this for a ready list
 * of lines.
 */
#include "platform/base/textfile.h"

#include "platform/base/codepage.h"
#include "platform/base/files.h"

namespace vivuz {

TextFileWriter::TextFileWriter(std::filesystem::path path) : path_(std::move(path)) {}

void TextFileWriter::line(std::string_view utf8) {
  content_ += "\r\n";
  content_ += utf8;
}

void TextFileWriter::text(std::string_view utf8) { content_ += utf8; }

bool TextFileWriter::close(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "Fajl " + path_.string() + " nije upisan: " + why;
    return false;
  };
  std::string bytes, convErr;
  // Converted before anything is erased: a character without a code leaves the old file in place.
  if (!tryToCp1250(content_, bytes, &convErr)) return fail(convErr);

  fs::path target = resolveNoCase(path_);
  // Erased first, the file is written anew with what its owner gave it.
  const std::optional<Ownership> earlier = ownershipOf(target);
  std::string eraseErr;
  if (!eraseFile(target, &eraseErr)) return fail(eraseErr);

  return writeFileWholeAs(target, bytes, earlier, error);
}

bool writeTextFile(const std::filesystem::path& path, const std::vector<std::string>& lines,
                   std::string* error) {
  TextFileWriter w(path);
  for (const auto& l : lines) w.line(l);
  return w.close(error);
}

}  // namespace vivuz
