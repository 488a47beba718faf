// drive_report ACS LSM PANEL DRIVE: asks the library server, through the SSI
// named by TOLMA_SSI_SOCKET, what is in one drive, and prints one line.
// Each argument is a decimal number from 0 to 127. Exit status 0 when the
// server reported the drive (available or in use), 1 when the query failed
// or the server answered with another status for it, 2 for a bad call.
#include <acsapi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The argument as an identifier part, or -1 when it is not a number from 0
// to 127.
int identifier_part(const char* text) {
  if (text[0] < '0' || text[0] > '9') return -1;  // no sign, no blanks
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 10);
  if (*end != '\0' || errno != 0 || value > 127) return -1;
  return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
  int part[4] = {};
  bool numbers = argc == 5;
  for (int i = 0; numbers && i < 4; ++i) numbers = (part[i] = identifier_part(argv[i + 1])) >= 0;
  if (!numbers) {
    std::fprintf(stderr, "usage: drive_report ACS LSM PANEL DRIVE (each a number from 0 to 127)\n");
    return 2;
  }
  DRIVEID drive{};
  drive.panel_id.lsm_id.acs = static_cast<ACS>(part[0]);
  drive.panel_id.lsm_id.lsm = static_cast<LSM>(part[1]);
  drive.panel_id.panel = static_cast<PANEL>(part[2]);
  drive.drive = static_cast<DRIVE>(part[3]);

  STATUS status = acs_query_drive(1, &drive, 1);
  if (status != STATUS_SUCCESS) {
    std::printf("query not sent: %s\n", acs_status(status));
    return 1;
  }
  alignas(8) unsigned char buffer[ACS_RESPONSE_BUFFER_SIZE];
  SEQ_NO seq = 0;
  REQ_ID req = 0;
  ACS_RESPONSE_TYPE type = RT_NONE;
  do {
    status = acs_response(30, &seq, &req, &type, buffer);
    if (type == RT_NONE) {
      std::printf("no response: %s\n", acs_status(status));
      return 1;
    }
  } while (type != RT_FINAL);
  if (status != STATUS_SUCCESS) {
    std::printf("query failed: %s\n", acs_status(status));
    return 1;
  }
  QUERY_DRV_RESPONSE record;
  std::memcpy(&record, buffer, sizeof record);
  if (record.count.get() == 0) {
    std::printf("no drive in the answer\n");
    return 1;
  }
  const QU_DRIVE_STATUS& d = record.drv_status[0];
  char label[EXTERNAL_LABEL_SIZE + 1] = {};
  std::memcpy(label, d.vol_id.external_label, EXTERNAL_LABEL_SIZE);
  const STATUS drive_status = d.status.get();
  std::printf("drive %s: %s %s %s\n", cl_identifier(TYPE_DRIVE, &d.drive_id), acs_state(d.state.get()),
              acs_status(drive_status), label[0] ? label : "(empty)");
  // The query itself succeeds also for a drive the library does not have;
  // the drive's own status tells.
  return drive_status == STATUS_DRIVE_AVAILABLE || drive_status == STATUS_DRIVE_IN_USE ? 0 : 1;
}
