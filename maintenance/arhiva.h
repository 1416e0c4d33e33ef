#pragma once
// The archive transfer: the window "Arhiva i prenos podataka" sends the program's database,
// file by file and as whole files, from the data folder into the archive folder DIREDUDO_PRENOS
// on the archive drive, and takes it back.
//
// A send or a receive is one set: every file is copied under a hidden temporary name beside its
// target, flushed to disk and checked (its size, and the engine's check of a table), and only
// when every copy is good are they all put in place; otherwise nothing is replaced, neither in
// the data folder nor in an earlier archive. Tables are copied only while no other workstation
// writes them: a send reads each table under the engine's file lock, a receive holds each local
// table exclusively while it and its indexes are replaced; a table held elsewhere is announced
// with the table-in-use notice and nothing is copied.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace vivuz {

// The database list: the twelve files of the data folder, in copy order.
std::vector<std::string> ADBSPISAK();
// The other list: the maker's system file of the data folder.
std::vector<std::string> ADFSPISAK();

// The window (ARHIVIRANJE in maintenance.h opens it).
void ARHIVA_PRENOS();

// The window's routines. `mode` "CEODBF" (or none) takes the database list, any other the
// other list. The send is false only when the archive folder can neither be found nor made,
// the receive when the archive folder is missing or the user keeps the local files; both are
// true otherwise, also when files were not copied (the box says how many).
bool POSALJI_PODATKE_U_ARHIVU(const std::optional<std::string>& mode = std::nullopt);
bool PREUZMI_PODATKE_IZ_ARHIVE2(const std::optional<std::string>& mode = std::nullopt);
// Makes one folder; true only when it was made (`why`, when given, gets the system's reason
// when it was not).
bool NAPRAVI_FOLDER(const std::filesystem::path& folder, std::error_code* why = nullptr);
// The box listing the database files of the data folder with their sizes and dates.
void SPISAK_FAJLOVA_DBF();
// Writes the instructions to TXT/t.txt in the program folder and shows them; returns 0.
int TXT_UPUTSTVO_ZA_RAD();

}  // namespace vivuz
