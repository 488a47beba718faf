// The driver program: banner, options, the tests in their fixed order.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "apiprobe.h"

namespace apiprobe {

// The helpers print this name on their lines, and some also compare it with fixed test names to
// pick the expected values, so a changed test name can change what is checked.
char self[SELF_SIZE];
unsigned short s;
STATUS status;
// show_ack_res reads fields at byte offsets in here and show_audit_int_res copies a whole
// structure out, so both need the response still in place when they run.
alignas(8) unsigned char rbuf[ACS_RESPONSE_BUFFER_SIZE];
unsigned short req_id;
unsigned short seq_nmbr;
ACS_RESPONSE_TYPE type;
int p_version;
// Zero makes the helpers that read it print the fields; any other value makes them compare and
// report differences.
int check_mode;
const char* const fin_resp_str = "FINAL RESPONSE";

namespace {

// The 42 volume labels the eject, venter and volume tests use.
struct st_volume_labels {
  // Runs from 0 to 41, giving PB1000 up to PB1041.
  st_volume_labels() {
    for (int i = 0; i < VOLUME_COUNT; ++i) std::snprintf(volumes[i], sizeof volumes[i], "PB%04d", 1000 + i);
  }
};

}  // namespace

char volumes[VOLUME_COUNT][EXTERNAL_LABEL_SIZE + 1];
// Its constructor fills volumes during static initialisation, before main starts.
static const st_volume_labels st_labels_filled;

// Does not return, so the steps left in st_steps are not run.
void exit_flushed(int code) {
  std::fflush(stdout);
  std::exit(code);
}

// A name that does not fit is cut and still terminated. It must not point into self, since
// snprintf may not copy between overlapping buffers.
void set_self(const char* name) { std::snprintf(self, sizeof self, "%s", name); }

namespace {

constexpr const char* PROGRAM = "apiprobe";

struct st_step {
  const char* heading;  // printed as "\n<program>: Testing <heading>\n"
  int (*test)(int);
  int argument;
};

// The user id set by the first step stays until the later set_accessid entry with argument 0. Both
// idle steps are followed at once by start, and each offline vary by its online partner.
const st_step st_steps[] = {
    {"set_accessid", c_set_access, 1},
    {"query_server", c_query_server, 0},
    {"query_acs", c_query_acs, 0},
    {"query_cap", c_query_cap, 0},
    {"query_clean", c_query_clean, 0},
    {"query_drive", c_query_drive, 0},
    {"query_lsm", c_query_lsm, 0},
    {"query_mixed_media_info", c_query_mm_info, 0},
    {"query_mount", c_query_mount, 0},
    {"query_mount_scratch", c_query_mount_scratch, 0},
    {"query_pool", c_query_pool, 0},
    {"query_port", c_query_port, 0},
    {"query_request", c_query_request, 0},
    {"query_scratch", c_query_scratch, 0},
    {"query_volume", c_query_volume, 0},
    {"query_lock_drive", c_query_lock_drive, 0},
    {"query_lock_volume", c_query_lock_volume, 0},
    {"audit_server", c_audit_server, 0},
    {"audit_acs", c_audit_acs, 0},
    {"audit_lsm", c_audit_lsm, 0},
    {"audit_panel", c_audit_panel, 0},
    {"audit_subpanel", c_audit_subpanel, 0},
    {"clear_lock_drive", c_clear_lock_drive, 0},
    {"clear_lock_volume", c_clear_lock_volume, 0},
    {"cancel", c_cancel, 0},
    {"define_pool", c_define_pool, 0},
    {"delete_pool", c_delete_pool, 0},
    {"dismount(force)", c_dismount, 0},
    {"eject", c_eject, 0},
    {"enter", c_enter, 0},
    {"idle", c_idle, 0},
    {"start", c_start, 0},
    {"idle(force)", c_idle, 1},
    {"start", c_start, 0},
    {"lock_drive", c_lock_drive, 0},
    {"lock_volume", c_lock_volume, 0},
    {"mount", c_mount, 0},
    {"set_accessid", c_set_access, 0},  // clears the user id
    {"mount_scratch", c_mount_scratch, 0},
    {"set_cap", c_set_cap, 0},
    {"set_clean", c_set_clean, 0},
    {"set_scratch", c_set_scratch, 0},
    {"unlock_drive", c_unlock_drive, 0},
    {"unlock_volume", c_unlock_volume, 0},
    {"vary_drive", c_vary_drive, STATE_OFFLINE},
    {"vary_drive", c_vary_drive, STATE_ONLINE},
    {"vary_port", c_vary_port, STATE_OFFLINE},
    {"vary_port", c_vary_port, STATE_ONLINE},
    {"vary_cap", c_vary_cap, STATE_OFFLINE},
    {"vary_cap", c_vary_cap, STATE_ONLINE},
    {"vary_lsm", c_vary_lsm, STATE_OFFLINE},
    {"vary_lsm", c_vary_lsm, STATE_ONLINE},
    {"vary_acs", c_vary_acs, STATE_OFFLINE},
    {"vary_acs", c_vary_acs, STATE_ONLINE},
    {"venter", c_venter, 0},
    {"xeject", c_xeject, 0},
};
// Stops the build when a step is added or dropped without changing this number.
static_assert(sizeof st_steps / sizeof st_steps[0] == 56);

}  // namespace

int apiprobe_main(int argc, char** argv) {
  printf("\nStarting the VELDA API test driver:%s with version %d packets.\n", PROGRAM, acs_get_packet_version());

  // Every option the parser returns decides the mode: -c turns check mode
  // on, anything else (reported by the parser itself) turns it off.
  check_mode = 0;
  // The last option wins: "-c -x" ends at 0, "-x -c" at 1.
  int option;
  while ((option = getopt(argc, argv, "c")) != -1) check_mode = option == 'c' ? 1 : 0;

  p_version = acs_get_packet_version();

  for (const st_step& step : st_steps) {
    printf("\n%s: Testing %s\n", PROGRAM, step.heading);
    if (step.test == c_set_access && step.argument == 0) printf("\tClearing the user id\n");
    // The return value is dropped, so a failed test does not stop the later ones.
    step.test(step.argument);
  }

  printf("\n\tCompleting the VELDA API test driver: %s\n", PROGRAM);
  std::fflush(stdout);
  return 0;
}

}  // namespace apiprobe
