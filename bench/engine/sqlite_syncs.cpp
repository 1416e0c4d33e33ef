// SQLite's syncs counted, for the counts beside the times of the engine benchmark (see
// counts.cpp): a file layer of SQLite's own kind, made its default, that hands every call to
// the layer that was the default before it (the system's) and counts on the way each sync of
// a file and each delete asked to sync the folder after it. Nothing else is changed: the same
// files, the same calls, in the same order.
//
// The layer underneath may sync the folder of a journal it has just made inside the journal's
// first sync, unasked: where the process's sync calls are counted (--syscalls), a sync of a
// file that made more than one sync call made the others for its folder, and they count as
// folder syncs; elsewhere they go unseen.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "engine/parts.h"

namespace bench::engine {

namespace {

sqlite3_vfs* gBase = nullptr;  // the layer underneath
sqlite3_vfs gCounted;
std::atomic<long long> gFileSyncs{0}, gFolderSyncs{0};

// A file of ours: the methods below in front, the file of the layer underneath behind it.
struct File {
  sqlite3_file head;
  sqlite3_file* base;
};
constexpr int kHead = static_cast<int>((sizeof(File) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                                       alignof(std::max_align_t));

sqlite3_file* base(sqlite3_file* f) { return reinterpret_cast<File*>(f)->base; }
const sqlite3_io_methods& under(sqlite3_file* f) { return *base(f)->pMethods; }

int fClose(sqlite3_file* f) { return under(f).xClose(base(f)); }
int fRead(sqlite3_file* f, void* out, int n, sqlite3_int64 at) { return under(f).xRead(base(f), out, n, at); }
int fWrite(sqlite3_file* f, const void* in, int n, sqlite3_int64 at) { return under(f).xWrite(base(f), in, n, at); }
int fTruncate(sqlite3_file* f, sqlite3_int64 n) { return under(f).xTruncate(base(f), n); }
int fSync(sqlite3_file* f, int flags) {
  ++gFileSyncs;
  const long long before = syncCallsNow();
  const int rc = under(f).xSync(base(f), flags);
  if (before >= 0)
    if (const long long more = syncCallsNow() - before - 1; more > 0) gFolderSyncs += more;
  return rc;
}
int fFileSize(sqlite3_file* f, sqlite3_int64* n) { return under(f).xFileSize(base(f), n); }
int fLock(sqlite3_file* f, int level) { return under(f).xLock(base(f), level); }
int fUnlock(sqlite3_file* f, int level) { return under(f).xUnlock(base(f), level); }
int fCheckReservedLock(sqlite3_file* f, int* out) { return under(f).xCheckReservedLock(base(f), out); }
int fFileControl(sqlite3_file* f, int op, void* arg) { return under(f).xFileControl(base(f), op, arg); }
int fSectorSize(sqlite3_file* f) { return under(f).xSectorSize(base(f)); }
int fDeviceCharacteristics(sqlite3_file* f) { return under(f).xDeviceCharacteristics(base(f)); }
int fShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return under(f).xShmMap(base(f), page, size, extend, out);
}
int fShmLock(sqlite3_file* f, int offset, int n, int flags) { return under(f).xShmLock(base(f), offset, n, flags); }
void fShmBarrier(sqlite3_file* f) { under(f).xShmBarrier(base(f)); }
int fShmUnmap(sqlite3_file* f, int remove) { return under(f).xShmUnmap(base(f), remove); }
int fFetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) { return under(f).xFetch(base(f), at, n, out); }
int fUnfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return under(f).xUnfetch(base(f), at, p); }

// The methods of a file of ours, one set for each version of the methods underneath (a
// version offers no method the file underneath lacks).
sqlite3_io_methods gMethods[3];

void makeMethods() {
  for (int v = 1; v <= 3; ++v) {
    sqlite3_io_methods& m = gMethods[v - 1];
    m = {};
    m.iVersion = v;
    m.xClose = fClose;
    m.xRead = fRead;
    m.xWrite = fWrite;
    m.xTruncate = fTruncate;
    m.xSync = fSync;
    m.xFileSize = fFileSize;
    m.xLock = fLock;
    m.xUnlock = fUnlock;
    m.xCheckReservedLock = fCheckReservedLock;
    m.xFileControl = fFileControl;
    m.xSectorSize = fSectorSize;
    m.xDeviceCharacteristics = fDeviceCharacteristics;
    if (v >= 2) {
      m.xShmMap = fShmMap;
      m.xShmLock = fShmLock;
      m.xShmBarrier = fShmBarrier;
      m.xShmUnmap = fShmUnmap;
    }
    if (v >= 3) {
      m.xFetch = fFetch;
      m.xUnfetch = fUnfetch;
    }
  }
}

int vOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  File* file = reinterpret_cast<File*>(f);
  file->base = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + kHead);
  file->base->pMethods = nullptr;
  const int rc = gBase->xOpen(gBase, name, file->base, flags, outFlags);
  // Whether or not it opened, a file with methods is closed through them, and one without never.
  const sqlite3_io_methods* m = file->base->pMethods;
  file->head.pMethods = m ? &gMethods[std::clamp(m->iVersion, 1, 3) - 1] : nullptr;
  return rc;
}
int vDelete(sqlite3_vfs*, const char* name, int syncFolder) {
  if (syncFolder) ++gFolderSyncs;
  return gBase->xDelete(gBase, name, syncFolder);
}
int vAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return gBase->xAccess(gBase, name, flags, out); }
int vFullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return gBase->xFullPathname(gBase, name, n, out); }
void* vDlOpen(sqlite3_vfs*, const char* name) { return gBase->xDlOpen(gBase, name); }
void vDlError(sqlite3_vfs*, int n, char* out) { gBase->xDlError(gBase, n, out); }
void (*vDlSym(sqlite3_vfs*, void* lib, const char* symbol))(void) { return gBase->xDlSym(gBase, lib, symbol); }
void vDlClose(sqlite3_vfs*, void* lib) { gBase->xDlClose(gBase, lib); }
int vRandomness(sqlite3_vfs*, int n, char* out) { return gBase->xRandomness(gBase, n, out); }
int vSleep(sqlite3_vfs*, int micro) { return gBase->xSleep(gBase, micro); }
int vCurrentTime(sqlite3_vfs*, double* out) { return gBase->xCurrentTime(gBase, out); }
int vGetLastError(sqlite3_vfs*, int n, char* out) { return gBase->xGetLastError(gBase, n, out); }
int vCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return gBase->xCurrentTimeInt64(gBase, out); }
int vSetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr p) { return gBase->xSetSystemCall(gBase, name, p); }
sqlite3_syscall_ptr vGetSystemCall(sqlite3_vfs*, const char* name) { return gBase->xGetSystemCall(gBase, name); }
const char* vNextSystemCall(sqlite3_vfs*, const char* name) { return gBase->xNextSystemCall(gBase, name); }

}  // namespace

void countSqliteSyncs() {
  if (gBase) return;
  gBase = sqlite3_vfs_find(nullptr);
  if (!gBase) fail("sqlite has no file layer");
  makeMethods();
  sqlite3_vfs& v = gCounted;
  v = {};
  v.iVersion = std::min(gBase->iVersion, 3);
  v.szOsFile = kHead + gBase->szOsFile;
  v.mxPathname = gBase->mxPathname;
  v.zName = "vivuz-bench-counted";
  v.xOpen = vOpen;
  v.xDelete = vDelete;
  v.xAccess = vAccess;
  v.xFullPathname = vFullPathname;
  v.xDlOpen = vDlOpen;
  v.xDlError = vDlError;
  v.xDlSym = vDlSym;
  v.xDlClose = vDlClose;
  v.xRandomness = vRandomness;
  v.xSleep = vSleep;
  v.xCurrentTime = vCurrentTime;
  v.xGetLastError = vGetLastError;
  if (v.iVersion >= 2) v.xCurrentTimeInt64 = vCurrentTimeInt64;
  if (v.iVersion >= 3) {
    v.xSetSystemCall = vSetSystemCall;
    v.xGetSystemCall = vGetSystemCall;
    v.xNextSystemCall = vNextSystemCall;
  }
  if (sqlite3_vfs_register(&gCounted, 1) != SQLITE_OK) fail("sqlite: the counted file layer");
}

SqliteSyncs sqliteSyncs() { return {gFileSyncs.load(), gFolderSyncs.load()}; }

}  // namespace bench::engine
