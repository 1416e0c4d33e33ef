#pragma once
// Routines of the tables that no menu, window or start path reaches any more (ARCHITECTURE.md
// section 6 lists them). Why they stay: they are the system's own routines, kept under the names
// the system knows them by, so that whoever meets a name finds its routine, and a window that
// is to use one again calls it as it stands.

namespace vivuz {

// Makes PODSEK.DBF, with its seed rows, when the data folder has none (C_PODSEK). The check at
// start makes every missing table itself; this is the branch table's own, for a caller that
// needs only that table.
void VIVUZ_DBF_PODRUZNICA();

}  // namespace vivuz
