#pragma once
// The fee reports by branch and section, as the main menu reaches them.

namespace vivuz {

// The yearly-fee payment state of every hunter (true) or the list of fee debtors (false).
void VIVUZ_LISTA_PODRUZNICA_PLACANJE(bool SVI = true);
// The fee statement.
void VIVUZ_FINANSIJSKI_IZVESTAJ();

}  // namespace vivuz
