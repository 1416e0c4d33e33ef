#pragma once
// Settings files of the INI form, as the program's settings reader reads them: groups in
// brackets, "name=value" lines, values with their special characters escaped and quoted.
#include <string>
#include <string_view>

namespace vivuz {

// `text` (the bytes of an INI file) with the setting `key` ("Group/name", in plain ASCII
// letters, digits and "_-.") set to `value` (UTF-8): the line that holds the setting now is
// written anew, or the line is added at the end of its group, or the group at the end of the
// file; every other line stays as it stands, comments and hand-written values too.
std::string iniWithValue(std::string_view text, std::string_view key, std::string_view value);

}  // namespace vivuz
