// The mount utility's configuration reader on arbitrary file contents: the
// bytes are written to a temporary file, which okGetParm reads and closes.
// Every result it returns must be NUL-terminated within its field.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "optlx.h"

namespace {

char st_path[64];

void st_check_terminated(const char* field, size_t size) {
  if (std::memchr(field, '\0', size) == nullptr) std::abort();
}

void st_remove() { unlink(st_path); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::snprintf(st_path, sizeof st_path, "/tmp/fuzz_optlx_parm.%d", static_cast<int>(getpid()));
  std::atexit(st_remove);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  std::FILE* out = std::fopen(st_path, "wb");
  if (out == nullptr) return 0;
  // The first byte picks the drive asked for (0 to 7), the rest is the file.
  int drive_no = size > 0 ? data[0] % 8 : 0;
  if (size > 1) std::fwrite(data + 1, 1, size - 1, out);
  std::fclose(out);

  std::FILE* fp = std::fopen(st_path, "r");
  if (fp == nullptr) return 0;
  int pool = -12345;
  OkEnvText env;
  OkDriveIdText drive_id;
  OkText msg;
  std::memset(env, 'x', sizeof env);
  std::memset(drive_id, 'x', sizeof drive_id);
  std::memset(msg, 'x', sizeof msg);
  int result = okGetParm(fp, drive_no, &pool, env, drive_id, msg);
  if (result == 1) {
    st_check_terminated(env, sizeof env);
    st_check_terminated(drive_id, sizeof drive_id);
  } else {
    st_check_terminated(msg, sizeof msg);
  }
  return 0;
}
