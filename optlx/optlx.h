// optlx, the mount utility: one mount, dismount, drive query, scratch mount
// or pool query per run, answered with one line that begins "Y*" or "N*".
//
// The code is split so that it runs without a server: the configuration
// reader and the answer texts are plain functions, and every call into the
// client API goes through OkClient, which the program binds to the real
// library (ok_acsapi_client) and tests replace.
#ifndef TOLMA_OPTLX_H
#define TOLMA_OPTLX_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "acsapi.h"

// A configuration line is read in pieces of at most this many characters.
constexpr int OK_LINE_MAX = 251;
// The environment entry is kept to this many characters.
constexpr int OK_ENV_MAX = 39;
// A drive id text as stored: "acs,lsm,panel,drive".
constexpr int OK_DRIVE_ID_MAX = 30;
// Messages and answer texts.
constexpr int OK_TEXT_SIZE = 256;
// The response buffer that acs_response fills.

typedef char OkEnvText[OK_ENV_MAX + 1];
typedef char OkDriveIdText[OK_DRIVE_ID_MAX + 1];
typedef char OkText[OK_TEXT_SIZE];

// The calls optlx makes of the client API, with the API's arguments.
class OkClient {
 public:
  virtual ~OkClient() = default;
  virtual STATUS set_access(const char* user_id) = 0;
  virtual STATUS mount(uint16_t seq, LOCKID lock_id, const VOLID& vol, const DRIVEID& drive, int readonly,
                       int bypass) = 0;
  virtual STATUS dismount(uint16_t seq, LOCKID lock_id, const VOLID& vol, const DRIVEID& drive, int force) = 0;
  virtual STATUS query_drive(uint16_t seq, const DRIVEID* drives, uint16_t count) = 0;
  virtual STATUS mount_scratch(uint16_t seq, LOCKID lock_id, POOL pool, const DRIVEID& drive, MEDIA_TYPE media) = 0;
  virtual STATUS query_pool(uint16_t seq, const POOLID* pools, uint16_t count) = 0;
  // acs_response: buffer has ACS_RESPONSE_BUFFER_SIZE bytes.
  virtual STATUS response(int timeout, uint16_t* seq, uint16_t* req_id, ACS_RESPONSE_TYPE* type, uint8_t* buffer) = 0;
};

// The client bound to the client API library.
OkClient& ok_acsapi_client();

// Removes leading and trailing characters whose code, as a signed 8-bit
// number, is at most 32 (controls, blank, bytes 128 to 255). In place.
char* Cstrip(char* text);
// Lower-cases the text in place.
char* Cdowns(char* text);

// Reads a decimal number as the command line and the configuration give it:
// leading blanks, an optional sign, digits up to the first other character
// (no digits give 0). Returns false when the number does not fit an int.
// `rest` receives the first character behind the number.
bool ok_number(const char* text, int* value, const char** rest);

// Checks a drive id text, four decimal numbers separated by commas with
// blanks allowed after each comma, each fitting a signed 8-bit field. On
// success stores the drive id and, when `normal` is given, its text without
// the blanks.
bool ok_drive_id(const char* text, DRIVEID* drive, OkDriveIdText* normal);

// Reads the configuration file and closes it. drive_no 0 asks for no drive.
// Returns 1 with pool, environment entry and drive id text, or 0 with the
// reason in msg.
int okGetParm(FILE* fp, int drive_no, int* pool, OkEnvText& env, OkDriveIdText& drive_id, OkText& msg);

// STATUS of a request function: 1 on success, else 0 with "<label> error: <status>".
int ok_call(STATUS status, const char* label, OkText& text);
// Reads responses into buffer until the final one of request `seq`: 1 when
// it succeeded, else 0 with "<label> error: <status>". Responses of other
// requests are passed over; the first STATUS_IPC_FAILURE or
// STATUS_PROCESS_FAILURE of the response channel ends the wait.
int ok_acs(OkClient& client, uint16_t seq, const char* label, OkText& text, uint8_t* buffer);

// Answer texts from the result records in the response buffer.
int ok_answer_mount(const uint8_t* buffer, int vol_offset, int drive_offset, OkText& text);
int ok_answer_drive(const uint8_t* buffer, OkText& text);
int ok_answer_pool(const uint8_t* buffer, OkText& text);

// The five operations: 1 with the answer text, or 0 with the error text.
int okMount(OkClient& client, const char* vol_id, const char* drive_id, OkText& text);
int okDisMount(OkClient& client, const char* vol_id, const char* drive_id, OkText& text);
int okDrive(OkClient& client, const char* drive_id, OkText& text);
int okMountScratch(OkClient& client, const char* drive_id, int pool, OkText& text);
int okPoolInfo(OkClient& client, int pool, OkText& text);

// The usage lines, only when out is a terminal.
void PrUsage(FILE* out = stdout);

// The whole program: the answer line goes to out; returns the exit status.
int optlx_main(int argc, char** argv, OkClient& client, FILE* out = stdout);

#endif
