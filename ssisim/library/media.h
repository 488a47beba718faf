// The cartridges' data (ssisim --media DIR). Each cartridge keeps its
// bytes in a folder of its own, DIR/cartridges/LABEL, made empty the first
// time the cartridge is mounted and kept for as long as DIR is: across
// restarts and while the cartridge is out of the library, so that a later
// enter of the same label finds its data again.
//
// A loaded drive has a device path, DIR/drives/<drive id> (e.g.
// DIR/drives/0,0,10,1), a symbolic link to the store of the cartridge it
// holds; backup software opens the same path whichever cartridge is loaded.
// A read-only mount links the drive to a copy of the store instead,
// DIR/views/LABEL, whose files and folders have no write permission and
// which is dropped at the dismount: nothing written through the drive
// reaches the cartridge.
//
// The links follow the model: after every change the profile calls
// follow(), which makes each drive's link what the model says (a new link
// takes the old one's name in one rename, so the path never leads to a
// third place), and the response that reports the change leaves after
// that. At start follow() rebuilds every link from the saved state: a
// crash after a link changed but before the change was saved leaves the
// link of the saved state at the next start.
#ifndef SSISIM_LIBRARY_MEDIA_H
#define SSISIM_LIBRARY_MEDIA_H

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "library/model.h"

namespace ssisim::library {

class MediaShelf {
 public:
  // Opens DIR, making DIR/cartridges, DIR/drives and DIR/views when
  // missing, and reads the drive links that are there.
  bool open(const std::string& dir, std::string& error);
  bool is_open() const { return !dir_.empty(); }

  // The next follow() links `drive` read-only when it loads it.
  void mounted_read_only(const DRIVEID& drive) { read_only_next_.insert(key_of(drive)); }

  // Makes every drive link what `model` says; failures go to standard error
  // (the library goes on: the drive has no device path).
  void follow(const Model& model);

  // "0,0,10,1"
  static std::string drive_name(const DRIVEID& id);
  // True for a label that can name a folder: 1 to 6 letters, digits, $ # - _.
  static bool safe_label(const std::string& label);

 private:
  struct Link {
    std::string label;
    bool read_only = false;
  };
  bool link(const std::string& name, const std::string& label, bool read_only, std::string& error);
  bool unlink_drive(const std::string& name, const Link& was, std::string& error);
  bool make_view(const std::string& label, std::string& error);
  void drop_view(const std::string& label);
  std::string dir_;
  std::map<std::string, Link> links_;  // drive name -> what its link leads to
  std::set<uint32_t> read_only_next_;
};

}  // namespace ssisim::library

#endif
