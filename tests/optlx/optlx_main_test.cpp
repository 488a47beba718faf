// optlx's command line, its operations and its answer lines, against a
// stand-in for the client API.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fake_client.h"

namespace {

// Calls optlx_main inside the test process with a scripted FakeClient and checks its return value,
// its output text and the requests it made. Each test writes its configuration with conf(), fills
// the client's replies, and calls run(), which builds the argument vector and captures the output.
// The tables cover calls refused before any request, operations that succeed, operations that
// fail, and a broken response channel. The client is shared by the runs of one test, so the loops
// reset whatever state they check.
const DRIVEID kDrive010{{{0, 0}, 1}, 0};
// The braces nest as acs and lsm, then panel, then drive: this is 0,0,1,1, which kConf lists as
// drive number 2.
const DRIVEID kDrive011{{{0, 0}, 1}, 1};

// The values come back in the tests: pool 5 in the scratch mount and pool query requests, the env
// entry through getenv. The second drive has spaces after its commas, so reading it also shows
// that they are accepted.
const std::string kConf =
    "type: tlx\nenv: OPTLX_TEST_ENV=50004\npool: 5\ndrive-id: 1: 0,0,1,0\ndrive-id: 2: 0, 0, 1, 1\n";

// What one run leaves behind: the return value of optlx_main and the text it wrote, of which run()
// keeps at most 1024 bytes.
struct Outcome {
  int status;
  std::string out;
};

// GoogleTest builds a new fixture for each test, so the directory, the client and the file list
// start fresh in every TEST_F but carry over between the cases inside one.
class OptlxMain : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/optlx_main_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  // rmdir removes only an empty directory, so the files written by conf() go first.
  void TearDown() override {
    for (const auto& f : files_) unlink(f.c_str());
    rmdir(dir_.c_str());
  }

  // Names files by how many exist already (conf0, conf1 and so on), so one test can hold several
  // configurations at once.
  std::string conf(const std::string& text) {
    std::string path = dir_ + "/conf" + std::to_string(files_.size());
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(path) << text;
    files_.push_back(path);
    return path;
  }

  // `args` is taken by value because argv needs writable strings; the pointers stay valid until
  // the call returns, as the vector is not changed after they are taken.
  Outcome run(std::vector<std::string> args, const char* argv0 = "optlx") {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(argv0));
    for (auto& a : args) argv.push_back(a.data());
    // The closing null pointer is not counted in argc: four arguments plus the program name make
    // six entries and an argc of 5.
    argv.push_back(nullptr);
    FILE* out = tmpfile();
    Outcome r;
    r.status = optlx_main(static_cast<int>(argv.size() - 1), argv.data(), client, out);
    // The stream was last written to, so it must be repositioned before it can be read, and
    // reading has to begin at the start.
    std::rewind(out);
    char buf[1024];
    size_t n = std::fread(buf, 1, sizeof buf, out);
    std::fclose(out);
    r.out.assign(buf, n);
    return r;
  }

  // Calls pile up over the runs of a test unless the test clears them.
  FakeClient client;
  std::string dir_;
  // Serves both as the list of files to delete and as the counter for the next file name.
  std::vector<std::string> files_;
};

// No replies are scripted, since none of these calls may send a request. Only the -ver calls
// return 0, and -ver wins even when a full operation follows it.
TEST_F(OptlxMain, CallsThatNeverReachTheServer) {
  std::string good = conf(kConf);
  std::string missing = dir_ + "/none";
  // Drive numbers 0 and -2 are invalid calls, while 3 is well formed and merely not configured,
  // hence its own message. The `type: TLX` row gets as far as the missing pool, which shows that
  // the type is matched without regard to case.
  struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"-ver"}, 0, "Version: 1.1\n"},
      {{"-ver", "mt", "VOL001", "1"}, 0, "Version: 1.1\n"},
      {{}, 1, "N*Invalid call\n"},
      {{good}, 1, "N*Invalid call\n"},
      {{missing, "pi"}, 1, "N*Can't open " + missing + "\n"},
      {{dir_, "pi"}, 1, "N*Can't open " + dir_ + "\n"},  // opens, but cannot be read
      {{good, "mt", "VOL001", "0"}, 1, "N*Invalid call\n"},
      {{good, "mt", "VOL001"}, 1, "N*Invalid call\n"},
      {{good, "mt", "VOL001", "1", "x"}, 1, "N*Invalid call\n"},
      {{good, "dt", "VOL001", "-2"}, 1, "N*Invalid call\n"},
      {{good, "di"}, 1, "N*Invalid call\n"},
      {{good, "di", "1x"}, 1, "N*Invalid call\n"},  // text behind the digits
      {{good, "di", ""}, 1, "N*Invalid call\n"},
      {{good, "di", "99999999999"}, 1, "N*Invalid call\n"},
      {{good, "pt", "1", "2"}, 1, "N*Invalid call\n"},
      {{good, "pi", "1"}, 1, "N*Invalid call\n"},
      {{good, "xx", "1"}, 1, "N*Invalid call\n"},
      {{good, "MT", "VOL001", "1"}, 1, "N*Invalid call\n"},
      {{good, "mt", "VOL0012", "1"}, 1, "N*Volume id 'VOL0012' longer than 6 characters.\n"},
      {{good, "di", "3"}, 1, "N*Drive id for drive-no '3' not found.\n"},
      {{conf("env: A=1\npool: 1\n"), "pi"}, 1, "N*Not 'tlx' type.\n"},
      {{conf("type: TLX\nenv: A=1\ndrive-id: 1: 0,0,1,0\n"), "di", "1"}, 1, "N*Scratch pool id not found.\n"},
      {{conf("type: tlx\npool: 1\n"), "pi"}, 1, "N*environment variable not found.\n"},
      {{conf("type: tlx\npool: 1\nenv: NOVALUE\n"), "pi"}, 1, "N*Can't set NOVALUE\n"},
      {{conf("type: tlx\npool: 1\nenv: =x\n"), "pi"}, 1, "N*Can't set =x\n"},
  };
  for (auto& c : cases) {
    // Uses the operation as the label when there is one, otherwise the lone argument, and never
    // indexes an empty list.
    std::string label = c.args.empty() ? "(none)" : c.args.size() > 1 ? c.args[1] : c.args[0];
    Outcome r = run(c.args);
    EXPECT_EQ(r.status, c.status) << label << " " << r.out;
    EXPECT_EQ(r.out, c.out) << label;
  }
  // One check after the loop covers all the cases, because `calls` is not cleared between them.
  // The message is evaluated only on failure, when calls[0] exists.
  EXPECT_TRUE(client.calls.empty()) << client.calls[0];
}

// Each case pairs the arguments with the replies to script, the one request expected and the
// answer line. The acknowledgement is optional, and an intermediate response is passed over: the
// scratch mount answers SCR042, not XXXXXX.
TEST_F(OptlxMain, OperationsSucceed) {
  std::string path = conf(kConf);
  // Mount and dismount records carry the drive at offset 11, scratch mount records at 16. Mount
  // answers put the length before the volume, so VOL9 gives 4:VOL9.
  struct {
    std::vector<std::string> args;
    std::vector<Reply> replies;
    std::string call;
    std::string out;
  } cases[] = {
      {{path, "mt", "VOL001", "1"},
       {{STATUS_SUCCESS, RT_ACKNOWLEDGE, {}},
        {STATUS_SUCCESS, RT_FINAL, fake_mount_record(STATUS_SUCCESS, "VOL001", kDrive010, 4, 11)}},
       "mount 1 0 VOL001 0,0,1,0 0 0",
       "\nY*6:VOL001:0,0,1,0\n"},
      {{path, "dt", "VOL9", "2"},
       {{STATUS_SUCCESS, RT_ACKNOWLEDGE, {}},
        {STATUS_SUCCESS, RT_FINAL, fake_mount_record(STATUS_SUCCESS, "VOL9", kDrive011, 4, 11)}},
       "dismount 1 0 VOL9 0,0,1,1 1",
       "\nY*4:VOL9:0,0,1,1\n"},
      // The volume id field of a record may lack its terminator.
      {{path, "mt", "ABCDEF", "1"},
       {{STATUS_SUCCESS, RT_FINAL, fake_mount_record(STATUS_SUCCESS, "ABCDEFG", kDrive010, 4, 11)}},
       "mount 1 0 ABCDEF 0,0,1,0 0 0",
       "\nY*6:ABCDEF:0,0,1,0\n"},
      {{path, "pt", "2"},
       {{STATUS_SUCCESS, RT_ACKNOWLEDGE, {}},
        {STATUS_SUCCESS, RT_INTERMEDIATE, fake_mount_record(STATUS_SUCCESS, "XXXXXX", kDrive010, 4, 16)},
        {STATUS_SUCCESS, RT_FINAL, fake_mount_record(STATUS_SUCCESS, "SCR042", kDrive011, 4, 16)}},
       "mount_scratch 1 0 5 0,0,1,1 -1",
       "\nY*6:SCR042:0,0,1,1\n"},
      {{path, "di", "1"},
       {{STATUS_SUCCESS, RT_FINAL,
         fake_query_record(STATUS_SUCCESS, 1, fake_drive_entry(kDrive010, "", STATUS_DRIVE_AVAILABLE))}},
       "query_drive 1 0,0,1,0 1",
       "\nY*E\n"},
      {{path, "di", "1"},
       {{STATUS_SUCCESS, RT_FINAL,
         fake_query_record(STATUS_SUCCESS, 1, fake_drive_entry(kDrive010, "VOL001", STATUS_DRIVE_IN_USE))}},
       "query_drive 1 0,0,1,0 1",
       "\nY*F,VOL001\n"},
      // Available, but holding a volume: full.
      {{path, "di", "1"},
       {{STATUS_SUCCESS, RT_FINAL,
         fake_query_record(STATUS_SUCCESS, 1, fake_drive_entry(kDrive010, "VOL002", STATUS_DRIVE_AVAILABLE))}},
       "query_drive 1 0,0,1,0 1",
       "\nY*F,VOL002\n"},
      {{path, "pi"},
       {{STATUS_SUCCESS, RT_ACKNOWLEDGE, {}},
        {STATUS_SUCCESS, RT_FINAL, fake_query_record(STATUS_SUCCESS, 1, fake_pool_entry(5, 42))}},
       "query_pool 1 5 1",
       "\nY*42\n"},
  };
  for (auto& c : cases) {
    // Without this, requests of earlier cases would still be in the list and the count of one
    // below would fail.
    client.calls.clear();
    client.replies.assign(c.replies.begin(), c.replies.end());
    Outcome r = run(c.args);
    // A completed operation returns 1 and a failed one 0, the reverse of the usual exit status.
    EXPECT_EQ(r.status, 1) << c.call;
    EXPECT_EQ(r.out, c.out) << c.call;
    // Stops the test on a wrong count, so the index on the next line is within range.
    ASSERT_EQ(client.calls.size(), 1u) << c.call;
    EXPECT_EQ(client.calls[0], c.call);
    EXPECT_TRUE(client.replies.empty()) << c.call << ": stopped before the final response";
    // The timeout passed to response() is -1, the wait without a time limit.
    EXPECT_EQ(client.last_timeout, -1);
  }
  // The run happens in this process, so a variable set from the configuration's env line is still
  // visible here.
  EXPECT_STREQ(getenv("OPTLX_TEST_ENV"), "50004");
}

// The status in the answer can come from four places: the submission, the return value of
// response(), the head of the record, or the entry inside it. STATUS_DONE, for example, stands
// only in the record while response() itself returns success.
TEST_F(OptlxMain, OperationsFail) {
  std::string path = conf(kConf);
  struct {
    std::vector<std::string> args;
    STATUS submit;
    // The dismount row ends on a failed intermediate response to its own request. Reading on would
    // meet the empty script and answer STATUS_IPC_FAILURE instead, so the expected text tells the
    // two apart.
    std::vector<Reply> replies;
    std::string out;
  } cases[] = {
      {{path, "mt", "VOL001", "1"}, STATUS_IPC_FAILURE, {}, "\nN*mount error: STATUS_IPC_FAILURE\n"},
      {{path, "mt", "VOL001", "1"},
       STATUS_SUCCESS,
       {{STATUS_SUCCESS, RT_ACKNOWLEDGE, {}}, {STATUS_DRIVE_IN_USE, RT_FINAL, {}}},
       "\nN*mount error: STATUS_DRIVE_IN_USE\n"},
      {{path, "dt", "VOL001", "1"},
       STATUS_SUCCESS,
       {{STATUS_SUCCESS, RT_ACKNOWLEDGE, {}}, {STATUS_PROCESS_FAILURE, RT_INTERMEDIATE, {}}},
       "\nN*dismount error: STATUS_PROCESS_FAILURE\n"},
      {{path, "pt", "1"},
       STATUS_SUCCESS,
       {{STATUS_IPC_FAILURE, RT_NONE, {}}},
       "\nN*mount scratch error: STATUS_IPC_FAILURE\n"},
      // Only the final response of its own request counts: a success and a
      // failed unpacking of another request are passed over.
      {{path, "mt", "VOL001", "1"},
       STATUS_SUCCESS,
       {{STATUS_SUCCESS, RT_ACKNOWLEDGE, {}},
        {STATUS_SUCCESS, RT_FINAL, fake_mount_record(STATUS_SUCCESS, "FAKE01", kDrive011, 4, 11), 2},
        {STATUS_PROCESS_FAILURE, RT_INTERMEDIATE, {}, 2},
        {STATUS_VOLUME_IN_USE, RT_FINAL, {}}},
       "\nN*mount error: STATUS_VOLUME_IN_USE\n"},
      // A successful query that names no drive or pool says nothing.
      {{path, "di", "1"},
       STATUS_SUCCESS,
       {{STATUS_SUCCESS, RT_FINAL, fake_query_record(STATUS_SUCCESS, 0, {})}},
       "\nN*query drive error: STATUS_SUCCESS\n"},
      {{path, "di", "2"},
       STATUS_SUCCESS,
       {{STATUS_SUCCESS, RT_FINAL, fake_query_record(STATUS_DONE, 0, {})}},
       "\nN*query drive error: STATUS_DONE\n"},
      {{path, "pi"},
       STATUS_SUCCESS,
       {{STATUS_SUCCESS, RT_FINAL, fake_query_record(STATUS_SUCCESS, 0, {})}},
       "\nN*query pool error: STATUS_SUCCESS\n"},
      {{path, "pi"},
       STATUS_SUCCESS,
       {{STATUS_SUCCESS, RT_ACKNOWLEDGE, {}}, {STATUS_INVALID_TYPE, RT_FINAL, {}}},
       "\nN*query pool error: STATUS_INVALID_TYPE\n"},
      // An entry that says the drive or pool does not exist describes
      // nothing: not a full drive, not an empty pool.
      {{path, "di", "1"},
       STATUS_SUCCESS,
       {{STATUS_SUCCESS, RT_FINAL,
         fake_query_record(STATUS_SUCCESS, 1, fake_drive_entry(kDrive010, "", STATUS_DRIVE_NOT_IN_LIBRARY))}},
       "\nN*query drive error: STATUS_DRIVE_NOT_IN_LIBRARY\n"},
      {{path, "di", "2"},
       STATUS_SUCCESS,
       {{STATUS_SUCCESS, RT_FINAL,
         fake_query_record(STATUS_SUCCESS, 1, fake_drive_entry(kDrive011, "", STATUS_LSM_NOT_IN_LIBRARY))}},
       "\nN*query drive error: STATUS_LSM_NOT_IN_LIBRARY\n"},
      {{path, "pi"},
       STATUS_SUCCESS,
       {{STATUS_SUCCESS, RT_FINAL, fake_query_record(STATUS_SUCCESS, 1, fake_pool_entry(5, 0, STATUS_POOL_NOT_FOUND))}},
       "\nN*query pool error: STATUS_POOL_NOT_FOUND\n"},
  };
  for (auto& c : cases) {
    client.submit = c.submit;
    client.replies.assign(c.replies.begin(), c.replies.end());
    // The counter runs on across cases, and the check below needs the number for this run alone.
    client.responses_read = 0;
    Outcome r = run(c.args);
    EXPECT_EQ(r.status, 0) << c.out;
    EXPECT_EQ(r.out, c.out);
    // No answer will come to a request that was not sent, and a wait without a time limit would
    // then never end.
    if (c.submit != STATUS_SUCCESS) {
      EXPECT_EQ(client.responses_read, 0) << "read responses of an unsent request";
    }
  }
}

// The wait has no time limit, so the first failure of the response channel
// ends it: a message that could not be read, or one read but not as a
// response (acs_response leaves type and sequence number unwritten then),
// even when a good final response would follow.
TEST_F(OptlxMain, FirstChannelFailureEndsTheWait) {
  std::string path = conf(kConf);
  // Comes last in every case as bait: a run that read past the failure would reach it and report a
  // successful mount.
  const Reply good_final{STATUS_SUCCESS, RT_FINAL, fake_mount_record(STATUS_SUCCESS, "VOL001", kDrive010, 4, 11)};
  struct {
    // The failures carry type RT_NONE, and the sequence number 0 on some of them does not get them
    // passed over, unlike the RT_INTERMEDIATE failure with number 2 in OperationsFail.
    std::vector<Reply> replies;
    std::string out;
  } cases[] = {
      {{{STATUS_IPC_FAILURE, RT_NONE, {}}, good_final}, "\nN*mount error: STATUS_IPC_FAILURE\n"},
      {{{STATUS_PROCESS_FAILURE, RT_NONE, {}, 0}, good_final}, "\nN*mount error: STATUS_PROCESS_FAILURE\n"},
      {{{STATUS_SUCCESS, RT_ACKNOWLEDGE, {}}, {STATUS_PROCESS_FAILURE, RT_NONE, {}, 0}, good_final},
       "\nN*mount error: STATUS_PROCESS_FAILURE\n"},
      {{{STATUS_SUCCESS, RT_ACKNOWLEDGE, {}}, {STATUS_IPC_FAILURE, RT_NONE, {}, 0}, good_final},
       "\nN*mount error: STATUS_IPC_FAILURE\n"},
  };
  for (auto& c : cases) {
    client.submit = STATUS_SUCCESS;
    client.replies.assign(c.replies.begin(), c.replies.end());
    Outcome r = run({path, "mt", "VOL001", "1"});
    EXPECT_EQ(r.status, 0) << c.out;
    EXPECT_EQ(r.out, c.out);
    // Exactly one reply left means that good_final was not taken and everything before it was.
    EXPECT_EQ(client.replies.size(), 1u) << c.out << ": read on after the failure";
  }
}

// The program name must be exactly `nolt`: a path ending in it or a longer name sets no user id.
TEST_F(OptlxMain, UserIdOnlyUnderTheNameNolt) {
  std::string path = conf(kConf);
  const char* names[] = {"nolt", "/usr/bin/nolt", "optlx", "nolt2"};
  for (const char* name : names) {
    client.calls.clear();
    // Each run uses up its reply, so the script is filled again for every name.
    client.replies = {{STATUS_SUCCESS, RT_FINAL, fake_query_record(STATUS_SUCCESS, 1, fake_pool_entry(5, 1))}};
    Outcome r = run({path, "pi"}, name);
    EXPECT_EQ(r.out, "\nY*1\n") << name;
    bool set = !client.calls.empty() && client.calls[0] == "set_access apiprobe";
    // Compares both ways, so a missing set_access under `nolt` fails just as an unwanted one under
    // another name does.
    EXPECT_EQ(set, std::string(name) == "nolt") << name;
    // Looks at the last call because under `nolt` the query comes second, after set_access.
    EXPECT_EQ(client.calls.back(), "query_pool 1 5 1") << name;
  }
}

}  // namespace
