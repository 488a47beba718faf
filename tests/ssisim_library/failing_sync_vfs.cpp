/*
 * Stands between SQLite and the default VFS, passing file calls through but holding back or
 * refusing syncs of files opened as write-ahead logs. x_open lays a File in front of the system's
 * own file and notes whether it is a log; the x_ methods then forward to the file behind. Callers
 * steer x_sync through shared state: an atomic flag for failing, and a mutex with a condition
 * variable for hanging. Installation has to come before a database is opened, since files opened
 * earlier keep the system's methods.
 */
#include "failing_sync_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace libtest {

namespace {

std::atomic<bool> fail_syncs{false};
std::mutex hang_mutex;
std::condition_variable hang_changed;
bool hang_syncs = false;
int hanging = 0;  // syncs that wait now
sqlite3_vfs* real_vfs = nullptr;

// Our file: its methods, then the system VFS's file behind it.
struct File {
  // Must stay the first member: SQLite passes a sqlite3_file*, which of() casts straight to File*.
  sqlite3_file base;
  bool log = false;
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
File* of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
sqlite3_file* real(sqlite3_file* f) { return of(f)->real(); }

int x_close(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
int x_read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); }
int x_write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  return real(f)->pMethods->xWrite(real(f), b, n, o);
}
int x_truncate(sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); }
int x_sync(sqlite3_file* f, int flags) {
  if (of(f)->log) {
    std::unique_lock<std::mutex> lock(hang_mutex);
    if (hang_syncs) {
      // Counted and announced under the mutex, so a_log_sync_hangs cannot miss it between its test
      // and its wait. The wait releases the mutex, which lets hang_log_syncs(false) in.
      ++hanging;
      hang_changed.notify_all();
      hang_changed.wait(lock, [] { return !hang_syncs; });
      --hanging;
    }
  }
  // Tested after the wait, so a failure switched on while a sync hangs applies to that sync too.
  if (of(f)->log && fail_syncs) return SQLITE_IOERR_FSYNC;
  return real(f)->pMethods->xSync(real(f), flags);
}
int x_size(sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); }
int x_lock(sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); }
int x_unlock(sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
int x_check(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int x_control(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int x_sector(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int x_caps(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int x_shm_map(sqlite3_file* f, int i, int n, int extend, void volatile** p) {
  return real(f)->pMethods->xShmMap(real(f), i, n, extend, p);
}
int x_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void x_shm_barrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int x_shm_unmap(sqlite3_file* f, int drop) { return real(f)->pMethods->xShmUnmap(real(f), drop); }

// Version 2: no memory-mapped reads, which would pass the VFS by.
const sqlite3_io_methods methods = {2,          x_close,       x_read,      x_write,   x_truncate, x_sync, x_size,
                                    x_lock,     x_unlock,      x_check,     x_control, x_sector,   x_caps, x_shm_map,
                                    x_shm_lock, x_shm_barrier, x_shm_unmap, nullptr,   nullptr};

int x_open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* out_flags) {
  (void)vfs;
  File* file = of(f);
  file->base.pMethods = nullptr;
  file->log = (flags & SQLITE_OPEN_WAL) != 0;
  int rc = real_vfs->xOpen(real_vfs, name, file->real(), flags, out_flags);
  // SQLite closes a file whose pMethods is set even when the open failed, so this follows the
  // system file's pMethods and not rc.
  if (file->real()->pMethods != nullptr) file->base.pMethods = &methods;
  return rc;
}

sqlite3_vfs vfs{};

}  // namespace

void install_failing_sync_vfs() {
  // A second call would find this VFS as the default, and x_open would then call itself without
  // end.
  if (real_vfs != nullptr) return;
  real_vfs = sqlite3_vfs_find(nullptr);
  // The copy keeps the system's methods for paths, time and randomness, along with its private
  // data.
  vfs = *real_vfs;
  vfs.iVersion = real_vfs->iVersion;
  // SQLite allocates this many bytes per file: ours first, then the system's, where real() looks.
  vfs.szOsFile = static_cast<int>(sizeof(File)) + real_vfs->szOsFile;
  vfs.zName = "failing-sync";
  vfs.pNext = nullptr;
  vfs.xOpen = x_open;
  sqlite3_vfs_register(&vfs, 1);
}

void fail_log_syncs(bool fail) { fail_syncs = fail; }

void hang_log_syncs(bool hang) {
  std::lock_guard<std::mutex> lock(hang_mutex);
  hang_syncs = hang;
  hang_changed.notify_all();
}

bool a_log_sync_hangs(int timeout_ms) {
  std::unique_lock<std::mutex> lock(hang_mutex);
  return hang_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [] { return hanging > 0; });
}

}  // namespace libtest
