#pragma once
// Routines of the start that no menu, window or start path reaches any more. They are kept, with
// their tests (tests/startup/kept_test.cpp), as the program has them; ARCHITECTURE.md section 6
// lists them.
#include <string>

namespace vivuz {

// Diagnostic display of the data location: the name in server.net beside the program, the two
// drives and the database address, in one text box titled "TEST | value".
void TEST1(const std::string& value);

}  // namespace vivuz
