// Change rates of ssisim's library profile, and the disk's floor for them.
//
//   bench_changes mount SECONDS VOLUMES [CLIENTS]
//       TOLMA_SSI_SOCKET: through the client library, one client (or
//       CLIENTS client processes, 1 to 8, client c on drive 0,0,90,c with
//       every CLIENTS-th volume) mounts a volume into its drive and
//       dismounts it again, over and over, a different volume each time,
//       spread over the whole library; prints the changes (mounts and
//       dismounts) per second of all clients together.
//   bench_changes fsync SECONDS FOLDER
//       the floor of one durable change: a loop of a 4 KiB pwrite and an
//       fsync on a file in FOLDER; prints the rate.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "acs_responses.h"
#include "acsapi.h"
#include "acsapi_response.h"
#include "acsipc.h"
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
    if (type == RT_FINAL)
      return static_cast<STATUS>(reinterpret_cast<MOUNT_RESPONSE*>(buffer)->mount_status) == STATUS_SUCCESS;
  }
}

// The label of volume number `n` as bench_inventory names it: V00000 to
// V99999, then A00000 to I99999.
void st_label(long n, char (&label)[8]) {
  const char letter = n < 100000 ? 'V' : static_cast<char>('A' + n / 100000 - 1);
  std::snprintf(label, sizeof label, "%c%05ld", letter, n % 100000);
}

// One client's loop on drive `client`, through the volumes whose number is
// `client` modulo `clients`; the changes made, or -1 when one failed.
long st_client(double seconds, long volumes, int client, int clients) {
  ml_output_register(st_quiet);
  if (acs_verify_ssi_running() != STATUS_SUCCESS) return -1;
  DRIVEID drive{};
  drive.panel_id.panel = 90;
  drive.drive = static_cast<DRIVE>(client);
  const long own = volumes / clients;
  long changes = 0;
  SEQ_NO seq = 0;
  Clock::time_point start = Clock::now();
  for (long i = 0; st_since(start) < seconds; ++i) {
    // A stride through the labels touches every part of the library.
    char label[8];
    st_label((i * 7919) % own * clients + client, label);
    VOLID vol{};
    std::memcpy(vol.external_label, label, EXTERNAL_LABEL_SIZE);
    if (acs_mount(++seq, 0, vol, drive, 0, 0) != STATUS_SUCCESS || !st_final(seq)) return -1;
    if (acs_dismount(++seq, 0, vol, drive, 0) != STATUS_SUCCESS || !st_final(seq)) return -1;
    changes += 2;
  }
  return changes;
}

int st_mount(double seconds, long volumes, int clients) {
  if (clients < 1 || clients > 8 || volumes < clients) {
    std::fprintf(stderr, "bench_changes: 1 to 8 clients, and at least as many volumes\n");
    return 2;
  }
  if (clients == 1) {
    Clock::time_point start = Clock::now();
    long changes = st_client(seconds, volumes, 0, 1);
    double elapsed = st_since(start);
    if (changes < 0) return 1;
    std::printf("%.1f\t%ld changes in %.2f s\n", changes / elapsed, changes, elapsed);
    return 0;
  }
  // A process per client, each with its own return socket; they start
  // together and report their count through a pipe.
  int report[2];
  if (pipe(report) != 0) return 1;
  std::vector<pid_t> children;
  Clock::time_point start = Clock::now();
  for (int c = 0; c < clients; ++c) {
    pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
      close(report[0]);
      long changes = st_client(seconds, volumes, c, clients);
      _exit(write(report[1], &changes, sizeof changes) == static_cast<ssize_t>(sizeof changes) ? 0 : 1);
    }
    children.push_back(pid);
  }
  close(report[1]);
  long total = 0;
  bool failed = false;
  for (int c = 0; c < clients; ++c) {
    long changes = -1;
    if (read(report[0], &changes, sizeof changes) != static_cast<ssize_t>(sizeof changes) || changes < 0)
      failed = true;
    else
      total += changes;
  }
  double elapsed = st_since(start);
  close(report[0]);
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  if (failed) return 1;
  std::printf("%.1f\t%ld changes by %d clients in %.2f s\n", total / elapsed, total, clients, elapsed);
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
  if (mode == "mount" && (argc == 4 || argc == 5))
    return st_mount(std::atof(argv[2]), std::atol(argv[3]), argc == 5 ? std::atoi(argv[4]) : 1);
  if (mode == "fsync" && argc == 4) return st_fsync(std::atof(argv[2]), argv[3]);
  std::fprintf(stderr, "usage: bench_changes mount SECONDS VOLUMES [CLIENTS] | fsync SECONDS FOLDER\n");
  return 2;
}
