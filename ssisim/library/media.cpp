// The cartridges' stores and the drives' device paths (media.h).
#include "library/media.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace ssisim::library {

namespace fs = std::filesystem;

namespace {

// Keeps a directory tree in step with the model's drives: a folder of bytes for a cartridge, and
// for a loaded drive a symbolic link to that folder or to a write-protected copy of it. open()
// prepares the tree and reads the links found there into links_. follow() compares that map with
// the model and leaves the disk work to link() and unlink_drive(). An entry of links_ changes in
// follow() only after the disk operation for it has succeeded, so the map describes what is on
// disk.
constexpr const char* CARTRIDGES = "cartridges";
constexpr const char* VIEWS = "views";

// Reads errno at the moment of the call, so it must come right after the failed system call and
// before any cleanup; link() builds its message before it unlinks the temporary name.
std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

// Gives a copied view back its write permission, so that it can be removed.
void make_writable(const fs::path& top) {
  std::error_code ec;
  fs::permissions(top, fs::perms::owner_all, fs::perm_options::add, ec);
  // Only directories get permissions back: on POSIX, removing a file needs write permission on its
  // folder, not on the file. The top was done first because it has to be readable before it can be
  // walked.
  for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
}

}  // namespace

// The result is both the file name under drives and the key of links_, so a link read back by
// open() matches the drive that follow() looks up.
std::string MediaShelf::drive_name(const DRIVEID& id) {
  return std::to_string(static_cast<int>(id.panel_id.lsm_id.acs)) + "," +
         std::to_string(static_cast<int>(id.panel_id.lsm_id.lsm)) + "," +
         std::to_string(static_cast<int>(id.panel_id.panel)) + "," + std::to_string(static_cast<int>(id.drive));
}

// Labels become path components here. With no dot or slash admitted, a label such as ".." or "A/B"
// cannot lead out of its folder.
bool MediaShelf::safe_label(const std::string& label) {
  if (label.empty() || label.size() > 6) return false;
  for (char c : label) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$' || c == '#' ||
              c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool MediaShelf::open(const std::string& dir, std::string& error) {
  std::error_code ec;
  for (const char* sub : {CARTRIDGES, "drives", VIEWS}) {
    fs::create_directories(fs::path(dir) / sub, ec);
    if (ec) {
      error = "--media " + dir + ": cannot make " + sub + ": " + ec.message();
      return false;
    }
  }
  // Making directories that exist already succeeds even in a tree that is read-only for this
  // process, so write access is tested separately.
  if (::access(dir.c_str(), W_OK) != 0) {
    error = errno_text("--media " + dir + ": cannot be written");
    return false;
  }
  dir_ = dir;
  links_.clear();
  for (const fs::directory_entry& e : fs::directory_iterator(fs::path(dir) / "drives", ec)) {
    // Has its own error code, so that one unreadable entry is skipped and does not fail the check
    // of ec after the loop.
    std::error_code lec;
    if (!e.is_symlink(lec)) continue;
    const fs::path target = fs::read_symlink(e.path(), lec);
    if (lec) continue;
    // The last two parts of the target tell what the link is: "../views/AB1234" gives kind "views"
    // and label "AB1234", recorded as a read-only link.
    const std::string kind = target.parent_path().filename().string();
    const std::string label = target.filename().string();
    if ((kind != CARTRIDGES && kind != VIEWS) || !safe_label(label)) {
      fs::remove(e.path(), lec);  // not one of ours to keep: rebuilt below
      continue;
    }
    links_[e.path().filename().string()] = Link{label, kind == VIEWS};
  }
  if (ec) {
    error = "--media " + dir + ": cannot read drives: " + ec.message();
    return false;
  }
  return true;
}

bool MediaShelf::make_view(const std::string& label, std::string& error) {
  const fs::path view = fs::path(dir_) / VIEWS / label;
  std::error_code ec;
  if (fs::exists(view, ec)) {
    make_writable(view);
    fs::remove_all(view, ec);
  }
  // Copies from the cartridge's own folder, which link() must have made before it calls this.
  fs::copy(fs::path(dir_) / CARTRIDGES / label, view, fs::copy_options::recursive, ec);
  if (ec) {
    error = "cannot copy " + label + " for a read-only mount: " + ec.message();
    return false;
  }
  // Only the write bits go; read and execute bits stay, so the copy can still be listed and read.
  const fs::perms no_write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  for (auto it = fs::recursive_directory_iterator(view, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    fs::permissions(it->path(), no_write, fs::perm_options::remove | fs::perm_options::nofollow, ec);
  fs::permissions(view, no_write, fs::perm_options::remove, ec);
  if (ec) {
    error = "cannot make the read-only copy of " + label + ": " + ec.message();
    return false;
  }
  return true;
}

bool MediaShelf::link(const std::string& name, const std::string& label, bool read_only, std::string& error) {
  const fs::path store = fs::path(dir_) / CARTRIDGES / label;
  // EEXIST is the normal case of a cartridge mounted before: its folder and data are left as they
  // are.
  if (::mkdir(store.c_str(), 0777) != 0 && errno != EEXIST) {
    error = errno_text("cannot make " + store.string());
    return false;
  }
  if (read_only && !make_view(label, error)) return false;
  // The new link is made beside the old one and takes its name in one
  // rename: whoever opens the path finds the old cartridge or the new one.
  const std::string target = std::string("../") + (read_only ? VIEWS : CARTRIDGES) + "/" + label;
  const fs::path path = fs::path(dir_) / "drives" / name;
  // The temporary name is in the same folder as the final one, so the rename stays within one
  // directory. A leftover from an earlier attempt is unlinked first, because symlink() fails on a
  // name that exists.
  const fs::path next = fs::path(dir_) / "drives" / ("." + name + ".next");
  ::unlink(next.c_str());
  if (::symlink(target.c_str(), next.c_str()) != 0) {
    error = errno_text("cannot link " + next.string());
    return false;
  }
  if (::rename(next.c_str(), path.c_str()) != 0) {
    error = errno_text("cannot replace " + path.string());
    ::unlink(next.c_str());
    return false;
  }
  return true;
}

bool MediaShelf::unlink_drive(const std::string& name, const Link& was, std::string& error) {
  const fs::path path = fs::path(dir_) / "drives" / name;
  // A link that is already gone counts as removed. The copy is dropped only after the link, so the
  // drive's path does not lead into a half-deleted folder.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    error = errno_text("cannot remove " + path.string());
    return false;
  }
  if (was.read_only) drop_view(was.label);
  return true;
}

void MediaShelf::drop_view(const std::string& label) {
  const fs::path view = fs::path(dir_) / VIEWS / label;
  make_writable(view);
  std::error_code ec;
  fs::remove_all(view, ec);
}

void MediaShelf::follow(const Model& model) {
  if (!is_open()) return;
  std::map<std::string, std::pair<std::string, bool>> wanted;  // drive name -> label, read-only
  for (const auto& [key, d] : model.drives)
    if (!d.volume.empty() && safe_label(d.volume))
      wanted[drive_name(d.id)] = {d.volume, read_only_next_.count(key) != 0};
  read_only_next_.clear();
  std::string error;
  for (auto it = links_.begin(); it != links_.end();) {
    auto w = wanted.find(it->first);
    // A drive that still holds the same cartridge keeps its link untouched. A link to a view that
    // open() read back therefore stays a view, although a new process has no read-only mark for
    // it.
    if (w != wanted.end() && w->second.first == it->second.label) {
      ++it;
      continue;
    }
    if (w != wanted.end()) {  // another cartridge: its link replaces this one
      // Copied because the entry is overwritten below, while the old view may be dropped only once
      // the new link is in place.
      const Link was = it->second;
      if (link(it->first, w->second.first, w->second.second, error)) {
        if (was.read_only) drop_view(was.label);
        it->second = Link{w->second.first, w->second.second};
      } else {
        std::fprintf(stderr, "ssisim: --media: %s\n", error.c_str());
      }
      ++it;
      continue;
    }
    if (!unlink_drive(it->first, it->second, error)) {
      std::fprintf(stderr, "ssisim: --media: %s\n", error.c_str());
      ++it;
      continue;
    }
    it = links_.erase(it);
  }
  // Second pass, for drives without an entry yet. Names still in links_ either match already or
  // could not be replaced above, and are not tried twice in one call.
  for (const auto& [name, want] : wanted) {
    if (links_.count(name) != 0) continue;
    if (link(name, want.first, want.second, error))
      links_[name] = Link{want.first, want.second};
    else
      std::fprintf(stderr, "ssisim: --media: %s\n", error.c_str());
  }
}

}  // namespace ssisim::library
