#pragma once
// Routines of the tables that no menu, window or start path reaches any more. They are kept as
// the program has them; ARCHITECTURE.md section 6 lists them.

namespace vivuz {

// Makes PODSEK.DBF, with its seed rows, when the data folder has none (C_PODSEK).
void VIVUZ_DBF_PODRUZNICA();

}  // namespace vivuz
