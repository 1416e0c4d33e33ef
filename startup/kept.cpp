// Routines of the start that nothing calls any more, kept with their tests (startup/kept.h).
#include "startup/kept.h"

#include <cstdio>

#include "platform/base/files.h"
#include "platform/base/services.h"
#include "platform/base/text.h"
#include "platform/maker/location.h"
#include "platform/maker/maker.h"

namespace vivuz {

// Shows the drives and the address as the program holds them at the moment of the call; nothing is
// worked out again here. A missing or unreadable server.net leaves the name empty, and the box
// still appears.
void TEST1(const std::string& value) {
  std::string server;
  if (auto f = findFileNoCase(GDE_EXE(), "server.net")) {
    if (std::FILE* in = std::fopen(f->c_str(), "rb")) {
      char buf[512];
      // Takes at most 512 bytes; the count n bounds the string, since fread adds no terminator.
      std::size_t n = std::fread(buf, 1, sizeof buf, in);
      std::fclose(in);
      server = allTrim(std::string(buf, n));
    }
  }
  std::string text = "Iz fajla server.net upisani naziv je: ;" + server + ";" +
                     "formirana PUBLIC server_DRIVE  = " + Server_DRIVE + ";" +
                     "formirana PUBLIC klijent_DRIVE = " + klijent_DRIVE + ";" + " ;" +
                     "Iz __DB_PUT() adresa database je;" + DB_adresa;
  C__PROCITAJ(text, "TEST | " + value);
}

}  // namespace vivuz
