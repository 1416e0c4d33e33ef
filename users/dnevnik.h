#pragma once
// The user log USER.LOG of the built-in user variant and the working time at logout.
//
// USER.LOG lies in the program folder, code page 1250 with CR LF line ends. It begins with a
// header (an empty line, a line of hyphens, "  IZVEŠTAJ O RADU PROGRAMA", the log's path,
// hyphens again) and then holds one line per login ("<") and logout (">"):
//   "  dd.mm.yyyy - hh:mm:ss - <user> <program> <mark>"
// Workstations sharing the program folder append to it under a lock, each line with one
// write at the end of the file, and the header goes only into an empty file.
// Nothing in the running program writes it.
#include <filesystem>
#include <string>

namespace vivuz {

// Full path of USER.LOG.
std::filesystem::path userLogFile();
// Appends one line with the mark ("<" login, ">" logout), making the file with its header
// when it is missing or empty. False when the line could not be written (nothing of it is
// left in the file then).
bool USERLOGFAJL(const std::string& mark = ">");
// The logout bookkeeping of a user: logout time into his row, the log line and the box with
// the working time.
int USER_ISPIS(int user);
// Shows the log in the text viewer (authority level 2).
int USERLOGFAJL_PROCITAJ();
// Erases the log after a question (authority level 2).
int USERLOGFAJL_OBRISI();

// Seconds since midnight of a time "hh:mm:ss" (fewer parts count as far as they go).
long TIMETOSEC(const std::string& time);

}  // namespace vivuz
