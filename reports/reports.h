#pragma once
// The reports by branch and section that the main menu and the hunters sub-window start.
#include <filesystem>
#include <optional>

#include "reports/report.h"

namespace vivuz {

// The member list by branch and section: asks where it goes and for the branch and section,
// writes TXT/VIVUZ_lista_podruznica.txt, prints or shows it, and asks again until cancelled.
void VIVUZ_LISTA_PODRUZNICA();

namespace reports {

// The member list's file for the codes as the prompt gave them, without its output: the file
// when it was written, nothing when the user has been told why not.
std::optional<std::filesystem::path> writeMemberList(const Codes& asked);

}  // namespace reports
}  // namespace vivuz
