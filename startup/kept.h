#pragma once
// Routines of the start that no menu, window or start path reaches any more (ARCHITECTURE.md
// section 6 lists them). Why they stay: they are the system's own routines, kept under the names
// the system knows them by, so that whoever meets a name finds its routine; TEST1 is the one
// look at the whole data location at once, kept working (tests/startup/kept_test.cpp) for the
// day a workstation does not find its data and someone has to see why.
#include <string>

namespace vivuz {

// Diagnostic display of the data location: the name in server.net beside the program, the two
// drives and the database address, in one text box titled "TEST | value".
void TEST1(const std::string& value);

}  // namespace vivuz
