// tlx mount, dismount, mount-scratch, enter, eject, lock, unlock and vary:
// what the library does after each, the server's refusals, bad input and
// the bound on waiting.
#include <chrono>
#include <thread>

#include "tlx_fixture.h"

namespace {

// Looks through the "drives" array in order and returns a copy of the first entry with that id.
// Callers pass the temporary result of tlx_json, so a reference into it would dangle. The document
// is const, and const operator[] of the JSON library does not add a missing key, so "drives" must
// be present.
json drive_entry(const json& drives, const std::string& id) {
  for (const json& d : drives["drives"])
    if (d["id"] == id) return d;
  // No match gives a null value, not an exception.
  return json();
}

}  // namespace

// The steps share drive 0,0,10,1 and lean on each other: the mount fills it, the two refusals must
// leave VOL001 in it, the plain dismount empties it, and the forced one needs it filled again by
// VOL002.
TEST_F(TlxTest, MountAndDismountMoveTheVolume) {
  json mounted = tlx_json({"mount", "VOL001", "0,0,10,1"});
  EXPECT_EQ(mounted["volume"], "VOL001");
  EXPECT_EQ(mounted["drive"]["id"], "0,0,10,1");
  // The last part of the id is also given as a number of its own: 0,0,10,1 has drive 1.
  EXPECT_EQ(mounted["drive"]["drive"], 1);
  EXPECT_EQ(mounted["readonly"], false);
  // Asked of the library in a separate run, so the mount is proved by its effect and not just by
  // its own report.
  EXPECT_EQ(drive_entry(tlx_json({"drives", "0,0,10,1"}), "0,0,10,1")["volume"], "VOL001");

  // The server refuses a second volume in a full drive.
  TlxRun refused = tlx({"mount", "VOL002", "0,0,10,1", "--output-format", "json"});
  EXPECT_EQ(refused.status, 1);
  // With JSON output a refusal is reported twice: as an error object on standard output, which
  // carries the exit status too, and as a line on standard error.
  EXPECT_EQ(refused.doc()["error"]["status"], "STATUS_DRIVE_IN_USE") << refused.out;
  EXPECT_EQ(refused.doc()["error"]["exit_status"], 1);
  EXPECT_NE(refused.err.find("mount: STATUS_DRIVE_IN_USE"), std::string::npos) << refused.err;

  // A dismount is not forced unless asked: the wrong label is refused.
  TlxRun wrong = tlx({"dismount", "VOL002", "0,0,10,1"});
  // The drive holds VOL001 while the command names VOL002. The refusal has to leave VOL001 where
  // it is, or the dismount that follows would fail.
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("STATUS_VOLUME_NOT_IN_DRIVE"), std::string::npos) << wrong.err;

  TlxRun dismounted = tlx({"dismount", "VOL001", "0,0,10,1"});
  EXPECT_EQ(dismounted.status, 0) << dismounted.err;
  EXPECT_EQ(dismounted.out, "VOL001 dismounted from 0,0,10,1\n");
  json back = tlx_json({"volumes", "VOL001"})["volumes"][0];
  // The volume is back in a cell of panel 1, row 0, column 0; the id reads ACS, LSM, panel, row,
  // column.
  EXPECT_EQ(back["location"]["id"], "0,0,1,0,0");

  // Forced, the dismount takes whatever the drive holds.
  ASSERT_EQ(tlx({"mount", "VOL002", "0,0,10,1", "--readonly"}).status, 0);
  // VOL009 is named on purpose although the drive holds VOL002, so that the report shows which of
  // the two labels it takes.
  json forced = tlx_json({"dismount", "VOL009", "0,0,10,1", "--force"});
  EXPECT_EQ(forced["forced"], true);
  EXPECT_EQ(forced["volume"], "VOL002");  // the volume that came out, not the one named
  EXPECT_TRUE(drive_entry(tlx_json({"drives"}), "0,0,10,1")["volume"].is_null());
}

// The counts and labels follow from the example library and from the order of the steps: the eject
// of NEW001 needs the enter before it, and each scratch mount needs its own empty drive.
TEST_F(TlxTest, ScratchMountEnterAndEject) {
  json scratch = tlx_json({"mount-scratch", "5", "0,0,10,2"});
  EXPECT_EQ(scratch["volume"], "SCR001");  // the first in label order that the drive reads
  EXPECT_EQ(scratch["pool"], 5);
  // Pool 5 starts with three scratch volumes, and the mount of SCR001 has used one up.
  EXPECT_EQ(tlx_json({"pools", "5"})["pools"][0]["scratch_volumes"], 2);
  TlxRun text = tlx({"mount-scratch", "0", "0,0,10,1"});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out, "SCR100 from pool 0 mounted on 0,0,10,1\n");

  json entered = tlx_json({"enter", "0,0,0"});
  EXPECT_EQ(entered["cap"]["id"], "0,0,0");
  // Checked with ASSERT because the lines below index the list, which would be meaningless with a
  // shorter one.
  ASSERT_EQ(entered["volumes"].size(), 2u);
  EXPECT_EQ(entered["volumes"][0]["volume"], "NEW001");
  EXPECT_EQ(entered["volumes"][0]["status"], "STATUS_SUCCESS");

  json ejected = tlx_json({"eject", "0,0,0", "NEW001", "VOL003"});
  ASSERT_EQ(ejected["volumes"].size(), 2u);
  // Entry 1 is VOL003, the second label asked for. It came from a cell, while NEW001 had just been
  // entered.
  EXPECT_EQ(ejected["volumes"][1]["status"], "STATUS_SUCCESS");
  // An ejected volume is gone from the library, so a query for its label ends with status 1.
  EXPECT_EQ(tlx({"volumes", "NEW001"}).status, 1);

  // A volume the library does not hold fails alone; the report lists it.
  TlxRun partly = tlx({"eject", "0,0,0", "VOL002", "GONE01", "--output-format", "json"});
  // One failed label out of two is enough for status 1, though the report still has an entry for
  // both.
  EXPECT_EQ(partly.status, 1);
  EXPECT_EQ(partly.doc()["volumes"].size(), 2u) << partly.out;
  EXPECT_NE(partly.err.find("GONE01"), std::string::npos) << partly.err;
}

// A lock that holds nothing reports no lock id as if it were one.
TEST_F(TlxTest, AFailedLockShowsNoLockId) {
  // This lock stays held for the whole test. It makes the first id of the loop fail as already
  // locked; the second id, 0,0,10,9, fails because the library has no such drive.
  ASSERT_EQ(tlx({"lock", "drive", "0,0,10,1"}).status, 0);
  for (const char* id : {"0,0,10,1", "0,0,10,9"}) {
    TlxRun text = tlx({"lock", "drive", id});
    EXPECT_EQ(text.status, 1) << id;
    EXPECT_EQ(text.out.find("lock id"), std::string::npos) << text.out;
    json doc = tlx_json({"lock", "drive", id}, 1);
    // The key must be there and be null. contains() comes first because operator[] on a document
    // that is not const would insert a missing key as null, and the check would then pass without
    // it.
    EXPECT_TRUE(doc.contains("lock_id") && doc["lock_id"].is_null()) << doc;
  }
}

// One lock id is carried through the first half: taken from the lock's report, found again in the
// list of locks, then given to the mount, the dismount and the unlock. The drive must be unlocked
// and empty before the vary steps use it.
TEST_F(TlxTest, LocksAndVaryGuardTheDrive) {
  json locked = tlx_json({"lock", "drive", "0,0,10,1", "--user", "operator"});
  // get<int> throws if the id is null, so a lock that failed ends the test here.
  int lock_id = locked["lock_id"].get<int>();
  EXPECT_GT(lock_id, 0);
  EXPECT_EQ(locked["drives"][0]["status"], "STATUS_SUCCESS");
  json locks = tlx_json({"locks"});
  ASSERT_EQ(locks["drives"].size(), 1u) << locks.dump();
  EXPECT_EQ(locks["drives"][0]["id"], "0,0,10,1");
  EXPECT_EQ(locks["drives"][0]["lock_id"], lock_id);
  EXPECT_EQ(locks["drives"][0]["user_id"], "operator");

  // The drive is empty, so the lock is what stands in the way; the same mount succeeds on the next
  // line once it gives the lock id.
  EXPECT_EQ(tlx({"mount", "VOL001", "0,0,10,1"}).status, 1);  // held by the lock
  EXPECT_EQ(tlx({"mount", "VOL001", "0,0,10,1", "--lock-id", std::to_string(lock_id)}).status, 0);
  EXPECT_EQ(tlx({"dismount", "VOL001", "0,0,10,1", "--lock-id", std::to_string(lock_id)}).status, 0);
  json unlocked = tlx_json({"unlock", "drive", "0,0,10,1", "--lock-id", std::to_string(lock_id)});
  EXPECT_EQ(unlocked["drives"][0]["status"], "STATUS_SUCCESS");
  // Shows that the unlock released the lock, since its own success status would not prove that.
  EXPECT_EQ(tlx_json({"locks"})["drives"].size(), 0u);

  ASSERT_EQ(tlx_json({"lock", "volume", "VOL002"})["volumes"][0]["status"], "STATUS_SUCCESS");
  EXPECT_EQ(tlx_json({"locks"})["volumes"][0]["volume"], "VOL002");
  // Here the lock is removed with --clear, without giving its id.
  EXPECT_EQ(tlx_json({"unlock", "volume", "VOL002", "--clear"})["volumes"][0]["status"], "STATUS_SUCCESS");

  json varied = tlx_json({"vary", "drive", "0,0,10,1", "offline"});
  EXPECT_EQ(varied["state"], "STATE_OFFLINE");
  EXPECT_EQ(varied["components"][0]["id"], "0,0,10,1");
  TlxRun offline = tlx({"mount", "VOL001", "0,0,10,1"});
  // The drive is unlocked and empty by now, so being offline is the reason left for a refusal, and
  // the status text confirms it.
  EXPECT_EQ(offline.status, 1);
  EXPECT_NE(offline.err.find("STATUS_DRIVE_OFFLINE"), std::string::npos) << offline.err;
  EXPECT_EQ(tlx({"vary", "drive", "0,0,10,1", "online"}).status, 0);
  EXPECT_EQ(tlx_json({"vary", "cap", "0,1,0", "offline"})["components"][0]["status"], "STATUS_SUCCESS");
  // The CAP's state is read back with a query, apart from what vary reported.
  EXPECT_EQ(tlx_json({"caps", "0,1,0"})["caps"][0]["state"], "STATE_OFFLINE");
}

TEST_F(TlxTest, BadInputExits2AndSendsNothing) {
  // The simulator is restarted with a trace before the first case, so that a request sent by any
  // case would be in the log that is searched at the end.
  restart_sim({"--trace", dir.file("trace.log")});
  // Each row has one thing wrong with it: a label's length or characters, an id with too few or
  // too many parts, a number out of range, a missing operand, or an unknown word. A new row should
  // keep to one defect, or it no longer shows which check refused it.
  const std::vector<std::vector<std::string>> cases = {
      {"mount", "VOL0001", "0,0,10,1"},  // seven characters
      {"mount", "VOL 01", "0,0,10,1"},
      {"mount", "VOL!01", "0,0,10,1"},
      {"mount", "VOL001", "0,0,10"},
      {"mount", "VOL001", "0,0,10,1,5"},
      {"mount", "VOL001", "0,0,10,200"},
      {"mount", "VOL001", "a,b,c,d"},
      {"mount", "VOL001"},
      {"dismount", "VOL001", "0,0,10,1", "--force=maybe"},
      {"mount-scratch", "pool", "0,0,10,1"},
      {"mount-scratch", "70000", "0,0,10,1"},
      {"enter", "0,0"},
      {"eject", "0,0,0"},
      {"eject", "0,0,0", "TOOLONG"},
      {"volumes", "VOL001", ""},
      {"drives", "0,0,10,x"},
      {"caps", "0"},
      {"pools", "-1"},
      {"lock", "drive", "0,0,10"},
      {"lock", "tape", "0,0,10,1"},
      {"unlock", "drive", "0,0,10,1"},  // neither --lock-id nor --clear
      {"vary", "drive", "0,0,10,1", "sideways"},
      {"vary", "lsm", "0,0,1", "offline"},
      {"mount", "VOL001", "0,0,10,1", "--lock-id", "40000"},
      {"mount", "VOL001", "0,0,10,1", "--timeout", "-1"},
  };
  for (const auto& args : cases) {
    TlxRun r = tlx(args);
    // The words of the case are joined for the failure messages, as the rows have no names.
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_EQ(r.status, 2) << shown << r.out << r.err;
    // Standard output stays empty, so a script reading it does not take an error for a report.
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_FALSE(r.err.empty()) << shown;
  }
  // One search after the loop covers all the cases. A failure here does not tell which case sent
  // the request.
  EXPECT_EQ(tolma_test::read_file(dir.file("trace.log")).find("From Client"), std::string::npos)
      << "a request went out";
}

TEST_F(TlxTest, NoFinalResponseEndsAtTheTimeoutWithStatus3) {
  restart_sim({"--delay", "MOUNT=60"});
  // A steady clock is used because a change of the system time during the run must not alter the
  // measured span.
  auto started = std::chrono::steady_clock::now();
  TlxRun r = tlx({"mount", "VOL001", "0,0,10,1", "--timeout", "1", "--output-format", "json"});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  // The timeout is 1 second; the rest is room for starting the program and giving up, still far
  // below the mount's delay of 60.
  EXPECT_LT(seconds, 4.0);
  // Status 3 means that no answer came in time, as opposed to 1 for a refusal by the server and 2
  // for bad input.
  EXPECT_EQ(r.doc()["error"]["exit_status"], 3) << r.out;
  EXPECT_NE(r.err.find("no answer"), std::string::npos) << r.err;
}

// An operation whose time runs out after the server took it is cancelled,
// and the report says whether the cancel took it back.
TEST_F(TlxTest, AnOperationLateAfterItsAcknowledgementIsCancelled) {
  // The timeouts leave room for the acknowledgement on a loaded machine: a
  // call that times out before it is acknowledged has nothing to cancel.
  restart_sim({"--delay", "MOUNT=60"});
  TlxRun r = tlx({"mount", "VOL001", "0,0,10,1", "--timeout", "3", "--output-format", "json"});
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  json error = r.doc()["error"];
  EXPECT_EQ(error["cancelled"], true) << r.out;
  EXPECT_TRUE(error["request_id"].is_number_integer()) << r.out;
  EXPECT_NE(r.err.find(" was cancelled"), std::string::npos) << r.err;
  // The server's own list has to be empty too: the report of a cancel is not enough if the mount
  // were still pending and could fill the drive later.
  EXPECT_TRUE(tlx_json({"requests"})["requests"].empty());
  EXPECT_TRUE(drive_entry(tlx_json({"drives"}), "0,0,10,1")["volume"].is_null());

  // A cancel that is not answered leaves the request running, and says so.
  // The mount is delayed past the cancel's wait, so its final cannot arrive
  // first; the cancel's answer is delayed longer than tlx waits for it.
  restart_sim({"--delay", "MOUNT=60", "--delay", "CANCEL=60"});
  // Taken after the restart, so the time the simulator needs to start is not counted.
  auto started = std::chrono::steady_clock::now();
  TlxRun late = tlx({"mount", "VOL001", "0,0,10,1", "--timeout", "3"});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(late.status, 3) << late.err;
  // The limit lies between the 3 second timeout plus the wait for the cancel and the delay of 60,
  // so waiting for the delayed answer would fail here.
  EXPECT_LT(seconds, 40.0);  // it does not wait for the cancel's answer
  EXPECT_NE(late.err.find("may still complete"), std::string::npos) << late.err;
  EXPECT_NE(late.err.find("request "), std::string::npos) << late.err;
}

TEST_F(TlxTest, OperationsInText) {
  struct Step {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  // The rows run in order against one library. NEW002 can be ejected because the first row entered
  // it, lock id 1 is the first lock given out, and the last mount needs the ACS back online. The
  // expected tables also fix the column width: "0,1" is wider than "ID" and pads the heading by
  // one space, "0" is narrower and is padded itself.
  const Step steps[] = {
      {{"enter", "0,0,0"}, 0, "enter through CAP 0,0,0: 2 volumes\nVOLUME  STATUS\nNEW001  STATUS_SUCCESS\n"},
      {{"eject", "0,0,0", "NEW002"}, 0, "eject through CAP 0,0,0: 1 volume\nVOLUME  STATUS\nNEW002  STATUS_SUCCESS\n"},
      {{"lock", "volume", "VOL003"}, 0, "lock id 1\nVOLUME  STATUS\nVOL003  STATUS_SUCCESS\n"},
      {{"lock", "volume", "VOL003"}, 1, "VOL003  STATUS_"},  // held by lock 1
      {{"unlock", "volume", "--lock-id", "1"}, 0, "VOLUME  STATUS\n"},
      {{"vary", "port", "0,1", "offline"}, 0, "vary port STATE_OFFLINE\nID   STATUS\n0,1  STATUS_SUCCESS\n"},
      {{"vary", "acs", "0", "offline", "--force"}, 0, "vary acs STATE_OFFLINE"},
      {{"mount", "VOL001", "0,0,10,1"}, 1, ""},  // the ACS is offline
      {{"vary", "acs", "0", "online"}, 0, "ID  STATUS\n0   STATUS_SUCCESS\n"},
      {{"mount", "VOL001", "0,0,10,1", "--readonly"}, 0, "VOL001 mounted on 0,0,10,1\n"},
  };
  for (const Step& s : steps) {
    TlxRun r = tlx(s.args);
    // The message prints args[0] and args[1], so a row needs at least two words.
    EXPECT_EQ(r.status, s.status) << s.args[0] << " " << s.args[1] << ": " << r.out << r.err;
    EXPECT_NE(r.out.find(s.says), std::string::npos) << s.args[0] << " " << s.args[1] << ":\n" << r.out;
  }
}

// A second tlx cancels a mount that is still running in a thread; afterwards the idle and start
// commands use the same server. The delay of 30 keeps the mount pending long enough to be found
// and cancelled.
TEST_F(TlxTest, CancelIdleAndStart) {
  restart_sim({"--delay", "MOUNT=30"});
  TlxRun mount;
  // The thread writes to mount through the captured reference, so nothing may read mount before
  // the join.
  std::thread slow([&] { mount = tlx({"mount", "VOL001", "0,0,10,1"}); });
  json running;
  // The mount may not have reached the server yet, so the list is polled: up to 100 tries with 50
  // ms between them, about 5 seconds plus the time of the queries.
  for (int i = 0; i < 100 && running.is_null(); ++i) {
    json requests = tlx_json({"requests"});
    for (const json& r : requests["requests"])
      if (r["command"] == "MOUNT") running = r;
    if (running.is_null()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The join has to come before the ASSERT. A failing ASSERT returns from the test, and destroying
  // a thread that is still joinable ends the whole process.
  if (running.is_null()) slow.join();
  ASSERT_FALSE(running.is_null());
  std::string id = std::to_string(running["request_id"].get<int>());
  json cancelled = tlx_json({"cancel", id});
  // Joined after the cancel, which lets the mount end early; the other way round, the join would
  // wait out the delay and leave nothing to cancel.
  slow.join();
  EXPECT_EQ(cancelled["cancelled"], true);
  EXPECT_EQ(cancelled["request_id"], running["request_id"]);
  // For the cancelled mount this is a final answer from the server, hence status 1 and not the 3
  // of a timeout.
  EXPECT_EQ(mount.status, 1);
  EXPECT_NE(mount.err.find("STATUS_CANCELLED"), std::string::npos) << mount.err;

  // Refusals and bad input.
  TlxRun again = tlx({"cancel", id, "--output-format", "json"});
  // The id is well formed but its request has ended, so the refusal comes from the server with
  // status 1. The malformed or out-of-range ids below end with 2.
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.doc()["error"]["status"], "STATUS_MESSAGE_NOT_FOUND") << again.out;
  for (const char* bad : {"x", "0", "40000", "-1"}) EXPECT_EQ(tlx({"cancel", bad}).status, 2) << bad;

  // An idle server refuses new work until it is started again.
  EXPECT_EQ(tlx_json({"idle"})["forced"], false);
  // An idle server still answers ping, which is how its state can be read.
  EXPECT_EQ(tlx_json({"ping"})["server_state"], "STATE_IDLE");
  EXPECT_EQ(tlx({"mount", "VOL001", "0,0,10,1"}).status, 1);
  EXPECT_EQ(tlx({"start"}).status, 0);
  EXPECT_EQ(tlx_json({"ping"})["server_state"], "STATE_RUN");
}

// A refused mount says what is true of the drive and volume.
TEST_F(TlxTest, ARefusedMountSaysWhy) {
  // The first lock on a fresh library gets id 1, the number that the first case expects in its
  // text.
  ASSERT_EQ(tlx({"lock", "drive", "0,0,10,1", "--user", "ops"}).status, 0);
  struct Case {
    std::vector<std::string> before;
    std::vector<std::string> mount;
    const char* status;
    std::vector<const char*> says;
  };
  // The first two cases get the same status for different reasons, a lock and a loaded drive, so
  // the detail has to tell them apart. The third empties drive 0,0,10,0 first; otherwise the drive
  // in use would hide the media mismatch.
  const Case cases[] = {
      {{}, {"VOL001", "0,0,10,1"}, "STATUS_DRIVE_IN_USE", {"drive 0,0,10,1 is empty and held by lock 1 of ops"}},
      {{}, {"VOL001", "0,0,10,0"}, "STATUS_DRIVE_IN_USE", {"drive 0,0,10,0 holds VOL004"}},
      {{"dismount", "VOL004", "0,0,10,0"},
       {"VOL003", "0,0,10,0"},
       "STATUS_INCOMPATIBLE_MEDIA_TYPE",
       {"volume VOL003 is media type DATA2 (1)", "drive 0,0,10,0 is drive type QX1 (0)",
        "which reads DATA1 (0), CLEAN1 (2)"}},
  };
  for (const Case& c : cases) {
    if (!c.before.empty()) {
      ASSERT_EQ(tlx(c.before).status, 0);
    }
    std::vector<std::string> args = {"mount"};
    // A case holds just the volume and drive; the subcommand and the output format are added
    // around them.
    args.insert(args.end(), c.mount.begin(), c.mount.end());
    args.insert(args.end(), {"--output-format", "json"});
    TlxRun r = tlx(args);
    EXPECT_EQ(r.status, 1) << r.err;
    json error = r.doc()["error"];
    EXPECT_EQ(error["status"], c.status) << r.out;
    for (const char* s : c.says) {
      // value() gives an empty string when there is no detail, so a missing one fails the check
      // instead of throwing.
      EXPECT_NE(error.value("detail", "").find(s), std::string::npos) << s << " in " << r.out;
      EXPECT_NE(r.err.find(s), std::string::npos) << s << " in " << r.err;
    }
  }
}
