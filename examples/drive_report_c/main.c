/* drive_report_c ACS LSM PANEL DRIVE: the C form of drive_report. Asks the
 * library server, through the SSI named by TOLMA_SSI_SOCKET, what is in one
 * drive, and prints one line. Each argument is a decimal number from 0 to
 * 127. Exit status 0 when the server reported the drive (available or in
 * use), 1 when the query failed or the server answered with another status
 * for it, 2 for a bad call. */
#include <acsapi.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The argument as an identifier part, or -1 when it is not a number from 0
 * to 127. */
static int identifier_part(const char* text) {
  char* end = NULL;
  long value;
  if (text[0] < '0' || text[0] > '9') return -1; /* no sign, no blanks */
  errno = 0;
  value = strtol(text, &end, 10);
  if (*end != '\0' || errno != 0 || value > 127) return -1;
  return (int)value;
}

int main(int argc, char** argv) {
  DRIVEID drive;
  STATUS status;
  unsigned char buffer[ACS_RESPONSE_BUFFER_SIZE];
  SEQ_NO seq = 0;
  REQ_ID req = 0;
  ACS_RESPONSE_TYPE type = RT_NONE;
  QUERY_DRV_RESPONSE record;
  const QU_DRIVE_STATUS* d;
  STATUS drive_status;
  char label[EXTERNAL_LABEL_SIZE + 1];
  int part[4];
  int i;
  int numbers = argc == 5;

  for (i = 0; numbers && i < 4; ++i) numbers = (part[i] = identifier_part(argv[i + 1])) >= 0;
  if (!numbers) {
    fprintf(stderr, "usage: drive_report_c ACS LSM PANEL DRIVE (each a number from 0 to 127)\n");
    return 2;
  }
  memset(&drive, 0, sizeof drive);
  drive.panel_id.lsm_id.acs = (ACS)part[0];
  drive.panel_id.lsm_id.lsm = (LSM)part[1];
  drive.panel_id.panel = (PANEL)part[2];
  drive.drive = (DRIVE)part[3];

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
  drive_status = (STATUS)load_be32(d->status.bytes);
  printf("drive %s: %s %s %s\n", cl_identifier(TYPE_DRIVE, &d->drive_id), acs_state((STATE)load_be32(d->state.bytes)),
         acs_status(drive_status), label[0] ? label : "(empty)");
  /* The query itself succeeds also for a drive the library does not have;
   * the drive's own status tells. */
  return drive_status == STATUS_DRIVE_AVAILABLE || drive_status == STATUS_DRIVE_IN_USE ? 0 : 1;
}
