// The configuration file of optlx and the number and drive id rules it
// shares with the command line.

#include <cctype>
#include <climits>
#include <cstring>

#include "optlx.h"

char* Cstrip(char* text) {
  size_t len = std::strlen(text);
  while (len > 0 && static_cast<signed char>(text[len - 1]) <= 32) --len;
  text[len] = '\0';
  size_t start = 0;
  while (start < len && static_cast<signed char>(text[start]) <= 32) ++start;
  if (start > 0) std::memmove(text, text + start, len - start + 1);
  return text;
}

char* Cdowns(char* text) {
  for (char* p = text; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return text;
}

bool ok_number(const char* text, int* value, const char** rest) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long long v = 0;
  bool fits = true;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) {
      fits = false;
      v = static_cast<long long>(INT_MAX) + 1;
    }
  }
  if (negative) v = -v;
  if (v > INT_MAX || v < INT_MIN) fits = false;
  if (rest) *rest = p;
  if (!fits) return false;
  *value = static_cast<int>(v);
  return true;
}

bool ok_drive_id(const char* text, DRIVEID* drive, OkDriveIdText* normal) {
  int part[4];
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (*p++ != ',') return false;
      while (*p == ' ' || *p == '\t') ++p;
    }
    // Each part is a plain decimal number of a signed 8-bit field: digits
    // only, at most 127.
    if (*p < '0' || *p > '9') return false;
    int v = 0;
    while (*p >= '0' && *p <= '9') {
      v = v * 10 + (*p++ - '0');
      if (v > 127) return false;
    }
    part[i] = v;
  }
  if (*p != '\0') return false;
  if (drive) {
    drive->panel_id.lsm_id.acs = static_cast<ACS>(part[0]);
    drive->panel_id.lsm_id.lsm = static_cast<LSM>(part[1]);
    drive->panel_id.panel = static_cast<PANEL>(part[2]);
    drive->drive = static_cast<DRIVE>(part[3]);
  }
  if (normal) std::snprintf(*normal, sizeof *normal, "%d,%d,%d,%d", part[0], part[1], part[2], part[3]);
  return true;
}

namespace {

constexpr char st_type_key[] = "type:";
constexpr char st_env_key[] = "env:";
constexpr char st_pool_key[] = "pool:";
constexpr char st_drive_key[] = "drive-id:";

template <size_t N>
bool st_is_key(const char* key_text, const char (&key)[N]) {
  return std::strncmp(key_text, key, N - 1) == 0;
}

// A "drive-id:" line: "<drive number>:<drive id>". Returns true and the
// drive id text when the line names drive_no and carries a valid drive id.
bool st_drive_line(char* value, int drive_no, OkDriveIdText& drive_id) {
  if (*value == '\0') return false;
  int number = 0;
  const char* rest = nullptr;
  if (!ok_number(value, &number, &rest)) return false;
  if (number <= 0 || number != drive_no) return false;
  if (*rest != ':') return false;
  char* id = Cstrip(value + (rest - value) + 1);
  if (*id == '\0') return false;
  // The whole text is checked: cutting it first could shorten the last
  // number and address another drive.
  return ok_drive_id(id, nullptr, &drive_id);
}

}  // namespace

int okGetParm(FILE* fp, int drive_no, int* pool, OkEnvText& env, OkDriveIdText& drive_id, OkText& msg) {
  bool type_seen = false;
  int pool_no = -1;
  bool env_seen = false;
  bool drive_seen = false;
  env[0] = '\0';
  drive_id[0] = '\0';
  msg[0] = '\0';

  char line[OK_LINE_MAX + 1];
  // fgets hands back a longer line in pieces of OK_LINE_MAX characters;
  // each piece is taken as a line of its own.
  while (std::fgets(line, sizeof line, fp)) {
    Cstrip(line);
    // The key text: the first 10 characters, lower-cased.
    char key[11] = {};
    std::strncpy(key, line, sizeof key - 1);
    Cdowns(key);

    if (st_is_key(key, st_type_key)) {
      char* value = Cdowns(Cstrip(line + sizeof st_type_key - 1));
      if (std::strcmp(value, "tlx") == 0) type_seen = true;
    } else if (st_is_key(key, st_env_key)) {
      char* value = Cstrip(line + sizeof st_env_key - 1);
      if (*value == '\0') continue;
      // Kept as cut: a blank at the cut stays part of the value.
      OkEnvText entry = {};
      std::strncpy(entry, value, sizeof entry - 1);
      std::memcpy(env, entry, sizeof env);
      env_seen = true;
    } else if (st_is_key(key, st_pool_key)) {
      int number = 0;
      if (ok_number(line + sizeof st_pool_key - 1, &number, nullptr)) pool_no = number;
    } else if (st_is_key(key, st_drive_key)) {
      OkDriveIdText id;
      if (st_drive_line(line + sizeof st_drive_key - 1, drive_no, id)) {
        std::memcpy(drive_id, id, sizeof drive_id);
        drive_seen = true;
      }
    }
  }
  bool read_failed = std::ferror(fp) != 0;
  std::fclose(fp);

  if (read_failed) {
    std::snprintf(msg, sizeof msg, "Can't read configuration file.");
    return 0;
  }
  if (!type_seen) {
    std::snprintf(msg, sizeof msg, "Not 'tlx' type.");
    return 0;
  }
  if (pool_no == -1) {
    std::snprintf(msg, sizeof msg, "Scratch pool id not found.");
    return 0;
  }
  if (drive_no != 0 && !drive_seen) {
    std::snprintf(msg, sizeof msg, "Drive id for drive-no '%d' not found.", drive_no);
    return 0;
  }
  if (!env_seen) {
    std::snprintf(msg, sizeof msg, "environment variable not found.");
    return 0;
  }
  *pool = pool_no;
  return 1;
}
