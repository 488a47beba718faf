// bench_status_poll PORT SECONDS RATE PATH...: polls each PATH of the status
// server on 127.0.0.1:PORT RATE times a second for SECONDS, a thread a path,
// each GET on a connection of its own read to its end, as a monitoring
// system or a browser left open would. Prints a line a path:
//   PATH<TAB>answers<TAB>failures<TAB>median bytes<TAB>median ms<TAB>max ms
// A poll that is late (its answer took longer than the period) starts the
// next at once.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Poll {
  std::string path;
  int answers = 0;
  int failures = 0;
  std::vector<std::size_t> bytes;
  std::vector<double> ms;
};

// One GET read to its end; the bytes of the answer, 0 on failure.
std::size_t st_get(int port, const std::string& path) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return 0;
  }
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nConnection: close\r\n\r\n";
  if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
    close(fd);
    return 0;
  }
  std::size_t total = 0;
  char buffer[65536];
  bool ok = false;
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (total == 0 && (n < 12 || std::memcmp(buffer, "HTTP/1.1 200", 12) != 0)) break;
    total += static_cast<std::size_t>(n);
  }
  close(fd);
  return ok ? total : 0;
}

template <typename T>
T st_median(std::vector<T> v) {
  if (v.empty()) return T{};
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: bench_status_poll PORT SECONDS RATE PATH...\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const double seconds = std::atof(argv[2]);
  const double rate = std::atof(argv[3]);
  if (port <= 0 || port > 65535 || seconds <= 0 || rate <= 0) {
    std::fprintf(stderr, "bench_status_poll: PORT 1-65535, SECONDS and RATE above 0\n");
    return 2;
  }
  std::vector<Poll> polls;
  for (int i = 4; i < argc; ++i) {
    Poll p;
    p.path = argv[i];
    polls.push_back(p);
  }
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
  std::vector<std::thread> threads;
  for (Poll& p : polls)
    threads.emplace_back([&p, port, end, period] {
      for (auto next = Clock::now(); next < end; next += period) {
        std::this_thread::sleep_until(next);
        const auto t0 = Clock::now();
        const std::size_t bytes = st_get(port, p.path);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (bytes == 0) {
          ++p.failures;
          continue;
        }
        ++p.answers;
        p.bytes.push_back(bytes);
        p.ms.push_back(ms);
        if (Clock::now() > next + period) next = Clock::now() - period;
      }
    });
  for (std::thread& t : threads) t.join();
  int failures = 0;
  for (const Poll& p : polls) {
    const double longest = p.ms.empty() ? 0 : *std::max_element(p.ms.begin(), p.ms.end());
    std::printf("%s\t%d\t%d\t%zu\t%.2f\t%.2f\n", p.path.c_str(), p.answers, p.failures, st_median(p.bytes),
                st_median(p.ms), longest);
    failures += p.failures;
  }
  return failures == 0 ? 0 : 1;
}
