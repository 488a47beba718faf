// Captures what the code under test writes to standard error.
#ifndef TOLMA_TESTS_COMMON_CAPTURE_H
#define TOLMA_TESTS_COMMON_CAPTURE_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Redirects descriptor 2 itself, so output from C code and direct writes is caught too, not just
// stdio.
class StderrCapture {
 public:
  StderrCapture() {
    fflush(stderr);
    char path[] = "/tmp/tolma_stderr_XXXXXX";
    fd_ = mkstemp(path);
    // The name goes at once, but the file lives on until its last descriptor closes, so nothing
    // stays in /tmp.
    unlink(path);
    saved_ = dup(2);
    dup2(fd_, 2);
  }
  ~StderrCapture() {
    restore();
    if (fd_ >= 0) close(fd_);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  // Everything written so far.
  std::string text() {
    fflush(stderr);
    std::string out;
    char buf[4096];
    ssize_t n;
    off_t pos = 0;
    // fd_ and descriptor 2 share one file offset; pread leaves it alone, so later output still
    // lands at the end.
    while ((n = pread(fd_, buf, sizeof buf, pos)) > 0) {
      out.append(buf, static_cast<size_t>(n));
      pos += n;
    }
    return out;
  }
  void restore() {
    if (saved_ >= 0) {
      fflush(stderr);
      dup2(saved_, 2);
      close(saved_);
      // Makes a second call do nothing, as when the destructor follows an explicit restore().
      saved_ = -1;
    }
  }

 private:
  int fd_ = -1;
  int saved_ = -1;
};

// Collects the texts that a log hook receives.
inline std::string& hook_texts() {
  static std::string texts;
  return texts;
}
inline void collect_hook(const char* text) { hook_texts() += text; }

#endif
