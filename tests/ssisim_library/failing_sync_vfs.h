// An SQLite VFS over the system's one whose syncs of write-ahead logs can
// be made to fail with SQLITE_IOERR_FSYNC, as a sync that hit a disk error
// does: the pages written before it stay in the system's cache, so a
// process that dies then leaves them in the file. They can also be made to
// hang, as on a slow disk, until they are let go.
#ifndef TESTS_SSISIM_LIBRARY_FAILING_SYNC_VFS_H
#define TESTS_SSISIM_LIBRARY_FAILING_SYNC_VFS_H

namespace libtest {

// Makes the VFS the default one, for every database opened after the call.
void install_failing_sync_vfs();
// From now on the syncs of write-ahead logs fail (true) or work (false).
void fail_log_syncs(bool fail);
// From now on the syncs of write-ahead logs wait (true) until this is called
// with false; each then fails or works as fail_log_syncs says.
void hang_log_syncs(bool hang);
// Waits until a sync hangs; false when none did within `timeout_ms`.
bool a_log_sync_hangs(int timeout_ms = 10000);

}  // namespace libtest

#endif
