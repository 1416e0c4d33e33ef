#pragma once
// Two information windows of the main menu: how the register is carried from one business year
// into the next, and how reports become PDF documents.
#include <string>
#include <vector>

namespace vivuz {

void PRELAZ_IZ_GODINE_U_GODINU();
void PDF_DOKUMENTA();

// The texts of the two windows, one element a line (the boxes join them with ";").
std::vector<std::string> prelazLines();
// `makerSite`: the maker's web address shown on line 13.
std::vector<std::string> pdfLines(const std::string& makerSite);

}  // namespace vivuz
