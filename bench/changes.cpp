// Change rates of ssisim's library profile, and the disk's floor for them.
//
//   bench_changes mount SECONDS VOLUMES
//       TOLMA_SSI_SOCKET: through the client library, one client mounts a
//       volume into drive 0,0,90,0 and dismounts it again, over and over, a
//       different volume each time, spread over the whole library; prints
//       the changes (mounts and dismounts) per second.
//   bench_changes fsync SECONDS FOLDER
//       the floor of one durable change: a loop of a 4 KiB pwrite and an
//       fsync on a file in FOLDER; prints the rate.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "acsapi.h"
#include "acsapi_response.h"
#include "acsipc.h"
#include "acs_responses.h"
#include "ml_log.h"

namespace {

using Clock = std::chrono::steady_clock;

double st_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void st_quiet(const char*) {}

// Waits for the final response of request `seq`; false when it failed.
bool st_final(SEQ_NO seq) {
  alignas(8) static uint8_t buffer[ACS_RESPONSE_BUFFER_SIZE];
  for (;;) {
    SEQ_NO got = 0;
    REQ_ID req = 0;
    ACS_RESPONSE_TYPE type = RT_NONE;
    if (acs_response(10, &got, &req, &type, buffer) != STATUS_SUCCESS || got != seq) return false;
    // A mount's and a dismount's record both begin with their status.
    if (type == RT_FINAL) return static_cast<STATUS>(reinterpret_cast<MOUNT_RESPONSE*>(buffer)->mount_status) == STATUS_SUCCESS;
  }
}

int st_mount(double seconds, long volumes) {
  ml_output_register(st_quiet);
  if (acs_verify_ssi_running() != STATUS_SUCCESS) return 1;
  DRIVEID drive{};
  drive.panel_id.panel = 90;
  long changes = 0;
  SEQ_NO seq = 0;
  Clock::time_point start = Clock::now();
  for (long i = 0; st_since(start) < seconds; ++i) {
    // A stride through the labels touches every part of the library.
    char label[8];
    std::snprintf(label, sizeof label, "V%05ld", (i * 7919) % volumes);
    VOLID vol{};
    std::memcpy(vol.external_label, label, 6);
    if (acs_mount(++seq, 0, vol, drive, 0, 0) != STATUS_SUCCESS || !st_final(seq)) return 1;
    if (acs_dismount(++seq, 0, vol, drive, 0) != STATUS_SUCCESS || !st_final(seq)) return 1;
    changes += 2;
  }
  double elapsed = st_since(start);
  std::printf("%.1f\t%ld changes in %.2f s\n", changes / elapsed, changes, elapsed);
  return 0;
}

int st_fsync(double seconds, const std::string& folder) {
  std::string path = folder + "/fsync-floor.bin";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 1;
  char block[4096];
  std::memset(block, 'x', sizeof block);
  long writes = 0;
  Clock::time_point start = Clock::now();
  while (st_since(start) < seconds) {
    if (pwrite(fd, block, sizeof block, 0) != static_cast<ssize_t>(sizeof block) || fsync(fd) != 0) return 1;
    ++writes;
  }
  double elapsed = st_since(start);
  close(fd);
  unlink(path.c_str());
  std::printf("%.1f\t%ld pwrite+fsync in %.2f s\n", writes / elapsed, writes, elapsed);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "mount" && argc == 4) return st_mount(std::atof(argv[2]), std::atol(argv[3]));
  if (mode == "fsync" && argc == 4) return st_fsync(std::atof(argv[2]), argv[3]);
  std::fprintf(stderr, "usage: bench_changes mount SECONDS VOLUMES | fsync SECONDS FOLDER\n");
  return 2;
}
