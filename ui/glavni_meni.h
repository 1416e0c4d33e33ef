#pragma once
#include <string>
#include <vector>

namespace vivuz {

// The main window: runs until it is closed.
void GLAVNI_MENI(const std::vector<std::string>& args);

}  // namespace vivuz
