// drive_report ACS LSM PANEL DRIVE: asks the library server, through the SSI
// named by TOLMA_SSI_SOCKET, what is in one drive, and prints one line.
// Exit status 0 when the query succeeded.
#include <acsapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: drive_report ACS LSM PANEL DRIVE\n");
    return 2;
  }
  DRIVEID drive{};
  drive.panel_id.lsm_id.acs = static_cast<ACS>(std::atoi(argv[1]));
  drive.panel_id.lsm_id.lsm = static_cast<LSM>(std::atoi(argv[2]));
  drive.panel_id.panel = static_cast<PANEL>(std::atoi(argv[3]));
  drive.drive = static_cast<DRIVE>(std::atoi(argv[4]));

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
  std::printf("drive %s: %s %s %s\n", cl_identifier(TYPE_DRIVE, &d.drive_id), acs_state(d.state.get()),
              acs_status(d.status.get()), label[0] ? label : "(empty)");
  return 0;
}
