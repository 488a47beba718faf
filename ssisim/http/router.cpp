#include "http/router.h"

#include <algorithm>
#include <cstring>

namespace ssisim {

namespace {

// One request read from memory, its answer written to memory.
class MemoryStream : public httplib::Stream {
 public:
  MemoryStream(const std::string& request, const HttpPeer& peer, std::string& answer)
      : request_(request), peer_(peer), answer_(answer) {}

  bool is_readable() const override { return read_ < request_.size(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    const std::size_t n = std::min(size, request_.size() - read_);
    std::memcpy(ptr, request_.data() + read_, n);
    read_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    // The front has asked for the body itself where the client waits for
    // leave to send it; by now the body is here.
    static constexpr std::string_view interim = "HTTP/1.1 100 Continue\r\n\r\n";
    if (answer_.empty() && std::string_view(ptr, size) == interim) return static_cast<ssize_t>(size);
    answer_.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = peer_.address;
    port = peer_.port;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  socket_t socket() const override { return peer_.fd; }

 private:
  const std::string& request_;
  std::size_t read_ = 0;
  const HttpPeer& peer_;
  std::string& answer_;
};

}  // namespace

bool StatusRouter::answer(const std::string& request, const HttpPeer& peer, std::string& answer, bool& close) {
  MemoryStream stream(request, peer, answer);
  bool closed = false;
  const bool ok = process_request(stream, close, closed, nullptr);
  close = close || closed;
  return ok && !answer.empty();
}

}  // namespace ssisim
