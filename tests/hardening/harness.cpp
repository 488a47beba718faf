/*
 * Supplies the tests with hand-built messages, raw loopback sending, gateway options and a timer
 * that interrupts blocking calls. A message goes from response_message to send_message, which
 * connects, hands it to write_all and closes, so the peer sees the end of input right after the
 * last byte. The signal handler and SignalTimer::count() share one counter for the process, and a
 * new timer does not reset it.
 */
#include "harness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <utility>

#include "fake_gateway.h"

namespace hardening {

namespace {

volatile sig_atomic_t st_signals = 0;
void st_count_signal(int) { st_signals = st_signals + 1; }

// Stores the high byte first, so 264 becomes 00 00 01 08. A field that would not fit whole is
// skipped, which lets response_message build short messages.
void st_put_be32(Bytes& b, size_t at, uint32_t v) {
  if (at + 4 > b.size()) return;
  b[at] = static_cast<uint8_t>(v >> 24);
  b[at + 1] = static_cast<uint8_t>(v >> 16);
  b[at + 2] = static_cast<uint8_t>(v >> 8);
  b[at + 3] = static_cast<uint8_t>(v);
}

}  // namespace

long now_ms() {
  using namespace std::chrono;
  return static_cast<long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

tolma_test::SimOptions gateway_options(std::vector<std::string> options, int port) {
  tolma_test::SimOptions sim;
  sim.args = {"--no-event-log"};
  // After the --socket 0 the launcher puts first, so this one is taken.
  if (port != 0) sim.args.insert(sim.args.end(), {"--socket", std::to_string(port)});
  sim.args.insert(sim.args.end(), options.begin(), options.end());
  return sim;
}

bool write_all(int fd, const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the bytes, so the next one resumes at done.
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool send_message(int port, const Bytes& bytes) {
  int fd = connect_loopback(port);
  if (fd < 0) return false;
  bool ok = write_all(fd, bytes);
  close(fd);
  return ok;
}

Bytes response_message(size_t size, uint16_t packet_id, int32_t command, uint8_t options, int32_t status,
                       long byte_count) {
  Bytes m(size, 0);
  // Only a negative count is replaced by the real size; 0 goes into the header as given.
  st_put_be32(m, 0, static_cast<uint32_t>(byte_count < 0 ? static_cast<long>(size) : byte_count));
  const char* ssi = getenv("TOLMA_SSI_SOCKET");
  m = tolma_test::FakeGateway::with_return_socket(std::move(m), ssi != nullptr ? ssi : "50004");
  if (m.size() >= 58) {
    m[56] = static_cast<uint8_t>(packet_id >> 8);
    m[57] = static_cast<uint8_t>(packet_id);
  }
  st_put_be32(m, 60, static_cast<uint32_t>(command));
  if (m.size() > 64) m[64] = options;
  st_put_be32(m, 68, 4);
  st_put_be32(m, 224, static_cast<uint32_t>(status));
  return m;
}

SignalTimer::SignalTimer(int ms, int signal) : signal_(signal) {
  struct sigaction sa {};
  sa.sa_handler = st_count_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: the signal ends the blocking call
  sigaction(signal_, &sa, &old_);
  itimerval t{};
  t.it_value.tv_sec = ms / 1000;
  // For 1500 ms this gives 1 s and 500000 us; the zero interval keeps the timer from repeating.
  t.it_value.tv_usec = (ms % 1000) * 1000;
  if (signal_ == SIGALRM) setitimer(ITIMER_REAL, &t, nullptr);
}

SignalTimer::~SignalTimer() {
  itimerval off{};
  // The timer is stopped before the old handler returns, since a late SIGALRM under the default
  // action would end the process.
  if (signal_ == SIGALRM) setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(signal_, &old_, nullptr);
}

int SignalTimer::count() { return st_signals; }

}  // namespace hardening
