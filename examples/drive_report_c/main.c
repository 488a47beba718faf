/* drive_report_c ACS LSM PANEL DRIVE: the C form of drive_report. Asks the
 * library server, through the SSI named by TOLMA_SSI_SOCKET, what is in one
 * drive, and prints one line. Exit status 0 when the query succeeded. */
#include <acsapi.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  DRIVEID drive;
  STATUS status;
  unsigned char buffer[ACS_RESPONSE_BUFFER_SIZE];
  SEQ_NO seq = 0;
  REQ_ID req = 0;
  ACS_RESPONSE_TYPE type = RT_NONE;
  QUERY_DRV_RESPONSE record;
  const QU_DRIVE_STATUS* d;
  char label[EXTERNAL_LABEL_SIZE + 1];

  if (argc != 5) {
    fprintf(stderr, "usage: drive_report_c ACS LSM PANEL DRIVE\n");
    return 2;
  }
  memset(&drive, 0, sizeof drive);
  drive.panel_id.lsm_id.acs = (ACS)atoi(argv[1]);
  drive.panel_id.lsm_id.lsm = (LSM)atoi(argv[2]);
  drive.panel_id.panel = (PANEL)atoi(argv[3]);
  drive.drive = (DRIVE)atoi(argv[4]);

  status = acs_query_drive(1, &drive, 1);
  if (status != STATUS_SUCCESS) {
    printf("query not sent: %s\n", acs_status(status));
    return 1;
  }
  do {
    status = acs_response(30, &seq, &req, &type, buffer);
    if (type == RT_NONE) {
      printf("no response: %s\n", acs_status(status));
      return 1;
    }
  } while (type != RT_FINAL);
  if (status != STATUS_SUCCESS) {
    printf("query failed: %s\n", acs_status(status));
    return 1;
  }
  /* Result records are byte-aligned; big-endian fields are read through
   * their bytes. */
  memcpy(&record, buffer, sizeof record);
  if (load_be16(record.count.bytes) == 0) {
    printf("no drive in the answer\n");
    return 1;
  }
  d = &record.drv_status[0];
  memset(label, 0, sizeof label);
  memcpy(label, d->vol_id.external_label, EXTERNAL_LABEL_SIZE);
  printf("drive %s: %s %s %s\n", cl_identifier(TYPE_DRIVE, &d->drive_id),
         acs_state((STATE)load_be32(d->state.bytes)), acs_status((STATUS)load_be32(d->status.bytes)),
         label[0] ? label : "(empty)");
  return 0;
}
