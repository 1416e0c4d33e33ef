#pragma once
// The routines of the maintenance folder that no window, menu item, button or start path
// reaches (ARCHITECTURE.md section 6 lists them). Why they stay: they are the system's own
// routines, kept under the names the system knows them by so that each can be found by its
// name, and kept working with their tests:
//
// - ARHIVIRAJ: the send of the database list under its own name; the archive window's send
//   button calls POSALJI_PODATKE_U_ARHIVU itself.
// - PREUZMI_PODATKE_IZ_ARHIVE1: the receive that asks about each file, beside the window's
//   receive PREUZMI_PODATKE_IZ_ARHIVE2 that asks once; tested in
//   tests/maintenance/archive_test.cpp.
// - BRISANJE_CENOVNIKA: the price-list purge of the maintenance window's purges; this program
//   has no price list, so it deletes nothing, and no button offers it.
// - STAMPAJ, FIME: the anonymiser's name list and name replacement, behind "Demo DBF", which
//   only explains and changes nothing; tested in tests/maintenance/purge_test.cpp.
// - DCGCA: shows the year browse's columns in a box, a look at the browse the year list does
//   not offer.
#include <string>
#include <vector>

namespace vivuz {

namespace gui {
class ArrayBrowse;
}

// Sends the database list, as the archive window's button "Pošalji Referat u &Arhivu" does.
void ARHIVIRAJ();
// The receive from the archive that asks about each file: a file missing in the archive is
// counted, one missing in the data folder passed over, and a file the user keeps counted.
bool PREUZMI_PODATKE_IZ_ARHIVE1(const std::string& mode);
// The price-list purge: its question, the code word and the closing message; this program has
// no price list, so nothing is deleted.
bool BRISANJE_CENOVNIKA();
// The anonymiser's list of names: for each entry the actual and the changed name, numbered,
// into the default report file, shown in the viewer.
void STAMPAJ(const std::vector<std::string>& actual, const std::vector<std::string>& changed);
// A replacement for `name`: its part before the first blank takes the entry count + 1 -
// recordNumber (from 1) of `parts`; a name without such an entry stays as it is.
std::string FIME(const std::string& name, long recordNumber, long count, const std::vector<std::string>& parts);
// Shows the year browse's columns (heading and element) in a text box titled "STOP".
void DCGCA(const gui::ArrayBrowse& oBrowse);

}  // namespace vivuz
