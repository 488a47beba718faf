// A file written one whole record at a time, each flushed, and what it does
// when a write fails (a full disk): what stdio still holds is thrown away,
// since it would be written later, after the cut; the error is cleared; a
// file of the writer's own is cut back to where its last whole record
// ended, since a record in part would be read as the start of the next one;
// the failure is told once, and every record from then on is counted as
// lost instead of written.
#ifndef SSISIM_GATEWAY_WRITE_LOSS_H
#define SSISIM_GATEWAY_WRITE_LOSS_H

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

namespace ssisim {

class WriteLoss {
 public:
  using Report = std::function<void(const std::string&)>;

  // Called once, with what went wrong, when the first write fails.
  void on_failure(Report report) { report_ = std::move(report); }
  // True once a write has failed: the record is counted, not written.
  bool skip() {
    if (lost_ == 0) return false;
    ++lost_;
    return true;
  }
  // The write of a record into `file` failed with `error`: `whole_end` is
  // where the last whole record ends (negative: a file that is not cut, such
  // as standard output). Tells "cannot write WHAT: REASON; AFTER".
  void failed(std::FILE* file, off_t whole_end, int error, const std::string& what, const std::string& after);
  // Records not written, from the one whose write failed on.
  std::size_t lost() const { return lost_; }
  // A new file: nothing lost yet.
  void clear() { lost_ = 0; }

 private:
  std::size_t lost_ = 0;
  Report report_;
};

}  // namespace ssisim

#endif
