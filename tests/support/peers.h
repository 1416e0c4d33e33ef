#pragma once
// Runs an independent tool on files the program wrote and returns what it printed.
#include <unistd.h>

#include <cstdio>
#include <string>

// Runs a shell command line made by the test itself (never from data) and returns its
// standard output; `rc` gets the exit status.
inline std::string runTool(const std::string& command, int* rc = nullptr) {
  std::string out;
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) {
    if (rc) *rc = -1;
    return out;
  }
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = ::pclose(p);
  if (rc) *rc = status;
  return out;
}

// Debian's python3, where python3-dbf and python3-dbfread are installed.
inline bool havePythonDbfread() {
  int rc = 0;
  runTool("/usr/bin/python3 -c 'import dbfread' 2>/dev/null", &rc);
  return rc == 0;
}

// The Perl XBase index_dump (libdbd-xbase-perl), or empty when it is not installed.
inline std::string indexDumpTool() {
  for (const char* p : {"/usr/bin/index_dump", "/usr/local/bin/index_dump"})
    if (::access(p, X_OK) == 0) return p;
  return {};
}

// The card numbers (KARTON) of the live rows of each of `tables` in `folder`, as python3-dbfread
// reads them, one line a table: "VIVUZ.DBF: 0001 0002". A table it cannot read says why
// ("VIVUZ.DBF: ! DBFNotFound"). The folder and the names come from the test itself.
inline std::string cardsByTable(const std::string& folder, const std::string& tables) {
  static const char* kScript =
      "import sys, dbfread\n"
      "for t in sys.argv[2:]:\n"
      "    try:\n"
      "        rows = dbfread.DBF(sys.argv[1] + '/' + t, encoding='cp1250', char_decode_errors='replace')\n"
      "        print(t + ':', ' '.join(sorted(str(r['KARTON']).strip() for r in rows)))\n"
      "    except Exception as e:\n"
      "        print(t + ': ! ' + type(e).__name__)\n";
  const std::string script = "/tmp/vivuz-cards-" + std::to_string(::getpid()) + ".py";
  if (std::FILE* f = std::fopen(script.c_str(), "w")) {
    std::fputs(kScript, f);
    std::fclose(f);
  }
  std::string out = runTool("/usr/bin/python3 " + script + " '" + folder + "' " + tables + " 2>&1");
  std::remove(script.c_str());
  return out;
}
