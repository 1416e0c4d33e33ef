#pragma once
// The three reports by branch and section, as the main menu reaches them.

namespace vivuz {

// The member list by branch and section.
void VIVUZ_LISTA_PODRUZNICA();
// The yearly-fee payment state of every hunter (true) or the list of fee debtors (false).
void VIVUZ_LISTA_PODRUZNICA_PLACANJE(bool SVI = true);
// The fee statement.
void VIVUZ_FINANSIJSKI_IZVESTAJ();

}  // namespace vivuz
