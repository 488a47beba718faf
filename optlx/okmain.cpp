// The command line of optlx and its answer line.

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>

#include "optlx.h"

namespace {

// Installed in the environment by reference: it lives as long as the process.
OkEnvText st_env_entry;

enum class st_op { invalid, mount, dismount, drive, scratch, pool };

st_op st_operation(const char* word) {
  if (std::strcmp(word, "mt") == 0) return st_op::mount;
  if (std::strcmp(word, "dt") == 0) return st_op::dismount;
  if (std::strcmp(word, "di") == 0) return st_op::drive;
  if (std::strcmp(word, "pt") == 0) return st_op::scratch;
  if (std::strcmp(word, "pi") == 0) return st_op::pool;
  return st_op::invalid;
}

// A drive number argument: a decimal number greater than 0 with nothing
// behind its digits.
bool st_drive_no(const char* text, int* drive_no) {
  const char* rest = nullptr;
  return ok_number(text, drive_no, &rest) && *rest == '\0' && *drive_no > 0;
}

int st_invalid_call(FILE* out) {
  PrUsage(out);
  std::fputs("N*Invalid call\n", out);
  std::fflush(out);
  return 1;
}

// Puts NAME=value into the environment; an entry without a name is refused.
bool st_set_env(const OkEnvText& entry) {
  std::memcpy(st_env_entry, entry, sizeof st_env_entry);
  const char* eq = std::strchr(st_env_entry, '=');
  if (eq == nullptr || eq == st_env_entry) return false;
  return putenv(st_env_entry) == 0;
}

}  // namespace

void PrUsage(FILE* out) {
  if (!isatty(fileno(out))) return;
  std::fputs("usage: optlx Conf-File  mt  Vol-Id Drive-No  *Mount*\n", out);
  std::fputs("usage: optlx Conf-File  dt  Vol-Id Drive-No  *Dismount*\n", out);
  std::fputs("usage: optlx Conf-File  di  Drive-No         *DriveInfo*\n", out);
  std::fputs("usage: optlx Conf-File  pt  Drive-No         *MountPool*\n", out);
  std::fputs("usage: optlx Conf-File  pi                   *PoolInfo*\n", out);
}

int optlx_main(int argc, char** argv, OkClient& client, FILE* out) {
  if (argc >= 2 && std::strcmp(argv[1], "-ver") == 0) {
    std::fputs("Version: 1.1\n", out);
    std::fflush(out);
    return 0;
  }
  if (argc < 3) return st_invalid_call(out);

  // A directory opens for reading on some systems, but holds no lines.
  FILE* fp = std::fopen(argv[1], "r");
  struct stat st;
  if (fp != nullptr && fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(fp);
    fp = nullptr;
  }
  if (fp == nullptr) {
    std::fprintf(out, "N*Can't open %s\n", argv[1]);
    std::fflush(out);
    return 1;
  }

  st_op op = st_operation(argv[2]);
  int drive_no = 0;
  const char* vol_id = nullptr;
  bool valid = false;
  switch (op) {
    case st_op::mount:
    case st_op::dismount:
      valid = argc == 5 && st_drive_no(argv[4], &drive_no);
      vol_id = argv[3];
      break;
    case st_op::drive:
    case st_op::scratch: valid = argc == 4 && st_drive_no(argv[3], &drive_no); break;
    case st_op::pool: valid = argc == 3; break;
    case st_op::invalid: break;
  }
  if (!valid) {
    std::fclose(fp);
    return st_invalid_call(out);
  }
  // The volume id field holds 6 characters; a cut id could name another
  // volume.
  if (vol_id != nullptr && std::strlen(vol_id) > EXTERNAL_LABEL_SIZE) {
    std::fclose(fp);
    std::fprintf(out, "N*Volume id '%.32s' longer than %d characters.\n", vol_id, EXTERNAL_LABEL_SIZE);
    std::fflush(out);
    return 1;
  }

  int pool = -1;
  OkEnvText env;
  OkDriveIdText drive_id;
  OkText text;
  if (!okGetParm(fp, drive_no, &pool, env, drive_id, text)) {
    std::fprintf(out, "N*%s\n", text);
    std::fflush(out);
    return 1;
  }
  if (!st_set_env(env)) {
    std::fprintf(out, "N*Can't set %s\n", env);
    std::fflush(out);
    return 1;
  }
  // Started as "nolt", the requests carry the user id of the test driver.
  if (std::strcmp(argv[0], "nolt") == 0) (void)client.set_access("apiprobe");

  int ok = 0;
  switch (op) {
    case st_op::mount: ok = okMount(client, vol_id, drive_id, text); break;
    case st_op::dismount: ok = okDisMount(client, vol_id, drive_id, text); break;
    case st_op::drive: ok = okDrive(client, drive_id, text); break;
    case st_op::scratch: ok = okMountScratch(client, drive_id, pool, text); break;
    case st_op::pool: ok = okPoolInfo(client, pool, text); break;
    case st_op::invalid: break;
  }
  std::fprintf(out, ok ? "\nY*%s\n" : "\nN*%s\n", text);
  std::fflush(out);
  return ok ? 1 : 0;
}
