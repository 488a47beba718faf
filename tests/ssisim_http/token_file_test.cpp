// Where the access token is written, and which token folders of earlier
// simulators are removed: only this user's real folders of the simulator's
// name and mode whose recorded process is gone, and nothing else in them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "http/token_file.h"
#include "test_process.h"

namespace {

using namespace ssisim;
using tolma_test::TempDir;

// The id of a process that has ended (a child, reaped).
pid_t st_dead_pid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  waitpid(pid, &status, 0);
  return pid;
}

// The start time of this process, as the record holds it.
std::string st_own_start_time() {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t at = text.rfind(')') + 2;
  for (int field = 3; field < 22; ++field) at = text.find(' ', at) + 1;
  return text.substr(at, text.find(' ', at) - at);
}

// A token folder NAME in `base` with `record` as its pid file ("" for none).
std::string st_folder(const std::string& base, const std::string& name, const std::string& record, mode_t mode = 0700) {
  std::string dir = base + "/" + name;
  EXPECT_EQ(mkdir(dir.c_str(), 0700), 0) << dir;
  std::ofstream(dir + "/token") << "secret\n";
  if (!record.empty()) std::ofstream(dir + "/pid") << record;
  chmod(dir.c_str(), mode);
  return dir;
}

bool st_exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

TEST(TokenFolders, OnlyThoseOfGoneSimulatorsAreRemoved) {
  TempDir base;
  TempDir elsewhere;
  const std::string dead = std::to_string(st_dead_pid()) + " 0\n";
  const std::string me = std::to_string(getpid());
  const std::string gone = st_folder(base.path(), "ssisim-http.AAAAAA", dead);
  // The id is this test's now, but the simulator that recorded it started
  // at another time.
  const std::string reused = st_folder(base.path(), "ssisim-http.BBBBBB", me + " 1\n");
  struct Kept {
    const char* why;
    std::string path;
  } kept[] = {
      {"its process runs", st_folder(base.path(), "ssisim-http.CCCCCC", me + " " + st_own_start_time() + "\n")},
      {"it runs, start time unknown", st_folder(base.path(), "ssisim-http.DDDDDD", me + " 0\n")},
      {"no record", st_folder(base.path(), "ssisim-http.EEEEEE", "")},
      {"a record that is no record", st_folder(base.path(), "ssisim-http.FFFFFF", "12x 0\n")},
      {"a record without its newline", st_folder(base.path(), "ssisim-http.GGGGGG", dead.substr(0, dead.size() - 1))},
      {"another mode", st_folder(base.path(), "ssisim-http.HHHHHH", dead, 0755)},
      {"another name", st_folder(base.path(), "ssisim-http.IIIIIII", dead)},
      {"another name", st_folder(base.path(), "ssisim-http.J-JJJJ", dead)},
      {"something else in it", st_folder(base.path(), "ssisim-http.KKKKKK", dead)},
  };
  std::ofstream(kept[8].path + "/notes") << "mine\n";
  // A link of the folders' name to a folder that looks like one: neither is
  // touched.
  const std::string target = st_folder(elsewhere.path(), "ssisim-http.LLLLLL", dead);
  ASSERT_EQ(symlink(target.c_str(), (base.path() + "/ssisim-http.MMMMMM").c_str()), 0);

  EXPECT_EQ(remove_stale_token_folders(base.path()), 2);
  EXPECT_FALSE(st_exists(gone));
  EXPECT_FALSE(st_exists(reused));
  for (const Kept& k : kept) {
    EXPECT_TRUE(st_exists(k.path)) << k.why << ": " << k.path;
    EXPECT_TRUE(st_exists(k.path + "/token")) << k.why << ": " << k.path;
  }
  EXPECT_TRUE(st_exists(kept[8].path + "/notes"));
  EXPECT_TRUE(st_exists(base.path() + "/ssisim-http.MMMMMM"));
  EXPECT_TRUE(st_exists(target + "/token"));
  EXPECT_TRUE(st_exists(target + "/pid"));
  EXPECT_EQ(remove_stale_token_folders(base.path() + "/missing"), 0);
}

// The place is chosen as documented; each file is this user's alone and
// goes with remove_token_file, its own folder with it.
TEST(TokenFile, GoesWhereItIsAskedForOrToAFolderOfItsOwn) {
  TempDir tmp;
  TempDir runtime;
  setenv("TMPDIR", tmp.path().c_str(), 1);
  unsetenv("RUNTIME_DIRECTORY");
  std::string error;
  struct Case {
    const char* what;
    std::string runtime;    // RUNTIME_DIRECTORY, "" for none
    std::string requested;  // --token-file
    std::string expected;   // "" for a new folder under TMPDIR
  } cases[] = {
      {"--token-file", "", runtime.file("given"), runtime.file("given")},
      {"--token-file wins over the runtime folder", runtime.path(), runtime.file("given"), runtime.file("given")},
      {"the runtime folder", runtime.path(), "", runtime.file("token")},
      {"the first of several runtime folders", runtime.path() + ":/elsewhere", "", runtime.file("token")},
      {"a folder of its own", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.runtime.empty())
      unsetenv("RUNTIME_DIRECTORY");
    else
      setenv("RUNTIME_DIRECTORY", c.runtime.c_str(), 1);
    // A token file already there (of a run that was killed) is replaced.
    if (!c.expected.empty()) std::ofstream(c.expected) << "old\n";
    std::string path = write_token_file("abc", c.requested, error);
    ASSERT_FALSE(path.empty()) << error;
    std::string folder = path.substr(0, path.rfind('/'));
    if (c.expected.empty()) {
      EXPECT_EQ(folder.substr(0, folder.rfind('/')), tmp.path());
      EXPECT_EQ(tolma_test::read_file(folder + "/pid").rfind(std::to_string(getpid()) + " ", 0), 0u);
    } else {
      EXPECT_EQ(path, c.expected);
    }
    EXPECT_EQ(tolma_test::read_file(path), "abc\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    remove_token_file(path);
    EXPECT_FALSE(st_exists(path));
    EXPECT_EQ(st_exists(folder), !c.expected.empty());
  }
  unsetenv("RUNTIME_DIRECTORY");
  EXPECT_TRUE(write_token_file("abc", tmp.file("no/such/folder/token"), error).empty());
  EXPECT_NE(error.find("no/such/folder/token"), std::string::npos) << error;
}

}  // namespace
