// The changer contracts against the example library: the call sequences
// of the Bacula storage daemon and of Amanda, and where slots and the
// server's home cells disagree.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "tlx_fixture.h"

// Gives each test a changer configuration that points at its own simulated gateway, and helpers
// that run the changer with the argument order of Bacula or of Amanda.
class TlxChanger : public TlxTest {
 protected:
  void SetUp() override {
    // The base class goes first: the configuration written below needs the socket of the running
    // simulator.
    TlxTest::SetUp();
    // Slots 1-20: panel 0,0,1 (VOL001 to VOL004 in 1 to 4); 21-40: panel
    // 0,0,2 (SCR001 21, SCR002 22, SCR003 23, SCR100 26, CLN001 40).
    config = dir.write("changer.conf", "socket " + sim->socket() + "\nstate " + dir.file("changer.state") +
                                           "\npanel 0,0,1-2 rows=4 cols=5\n"
                                           "drive 0 0,0,10,1 /dev/nst0\ndrive 1 0,0,10,2 /dev/nst1\n"
                                           "drive 2 0,0,10,0 /dev/nst2\ncap 0,0,0\n");
  }
  // The device name is built from the drive index, so the two agree as they do in the
  // configuration, and an index that is not configured gets a device name to match.
  TlxRun bacula(const std::string& command, const std::string& slot = "0", const std::string& drive = "0") {
    return run_tlx({"changer", "bacula", config, command, slot, "/dev/nst" + drive, drive});
  }
  TlxRun amanda(std::vector<std::string> args) {
    args.insert(args.begin(), {"changer", "amanda", config});
    return run_tlx(args);
  }
  std::string config;
};

TEST_F(TlxChanger, BaculaStorageDaemonSequence) {
  TlxRun slots = bacula("slots");
  EXPECT_EQ(slots.status, 0) << slots.err;
  EXPECT_EQ(slots.out, "44\n");  // 40 storage slots and the 4 cells of CAP 0,0,0

  TlxRun list = bacula("list");
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out, "1:VOL001\n2:VOL002\n3:VOL003\n21:SCR001\n22:SCR002\n23:SCR003\n26:SCR100\n40:CLN001\n");

  TlxRun all = bacula("listall");
  EXPECT_EQ(all.status, 0) << all.err;
  std::vector<std::string> lines = tolma_test::lines_of(all.out);
  ASSERT_EQ(lines.size(), 3u + 40u + 4u) << all.out;
  EXPECT_EQ(lines[0], "D:0:E");
  EXPECT_EQ(lines[1], "D:1:E");
  EXPECT_EQ(lines[2], "D:2:F:0:VOL004");  // mounted before the changer saw its slot
  EXPECT_EQ(lines[3], "S:1:F:VOL001");
  EXPECT_EQ(lines[6], "S:4:E");
  EXPECT_EQ(lines[23], "S:21:F:SCR001");
  EXPECT_EQ(lines[43], "I:41:E");
  EXPECT_EQ(lines[46], "I:44:E");

  for (const char* drive : {"0", "1"}) {
    TlxRun loaded = bacula("loaded", "0", drive);
    EXPECT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(loaded.out, "0\n") << drive;
  }
  // VOL004's home slot is not known: none of the caller's, so the drive
  // reads as empty, and a load takes the volume out first.
  TlxRun unknown = bacula("loaded", "0", "2");
  EXPECT_EQ(unknown.status, 0) << unknown.err;
  EXPECT_EQ(unknown.out, "0\n");
  TlxRun over = bacula("load", "2", "2");
  EXPECT_EQ(over.status, 0) << over.err;
  EXPECT_NE(over.err.find("VOL004, whose home slot was not known, was unloaded from drive 2 first; it went to slot 4"),
            std::string::npos)
      << over.err;
  EXPECT_EQ(bacula("loaded", "0", "2").out, "2\n");
  EXPECT_EQ(bacula("unload", "2", "2").status, 0);

  TlxRun load = bacula("load", "3", "1");
  EXPECT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(load.out, "");
  EXPECT_EQ(bacula("loaded", "0", "1").out, "3\n");
  // A loaded volume stays listed at its home slot.
  EXPECT_NE(bacula("list").out.find("3:VOL003\n"), std::string::npos);
  EXPECT_NE(bacula("listall").out.find("D:1:F:3:VOL003\n"), std::string::npos);
  TlxRun unload = bacula("unload", "3", "1");
  EXPECT_EQ(unload.status, 0) << unload.err;
  EXPECT_EQ(unload.own_err(), "") << unload.err;
  EXPECT_EQ(bacula("loaded", "0", "1").out, "0\n");
  EXPECT_NE(bacula("listall").out.find("S:3:F:VOL003\n"), std::string::npos);
}

TEST_F(TlxChanger, BaculaRefusalsAndBadArguments) {
  TlxRun empty = bacula("load", "7", "0");
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.err.find("slot 7 is empty"), std::string::npos) << empty.err;

  ASSERT_EQ(bacula("load", "1", "0").status, 0);
  TlxRun full = bacula("load", "2", "0");
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("holds VOL001 from slot 1"), std::string::npos) << full.err;
  EXPECT_EQ(bacula("load", "1", "0").status, 0);  // already there
  TlxRun taken = bacula("load", "1", "1");
  EXPECT_EQ(taken.status, 1);
  EXPECT_NE(taken.err.find("slot 1 is empty: its volume VOL001 is in drive 0"), std::string::npos) << taken.err;

  // The server takes a volume back to its home cell, whatever slot was named.
  TlxRun elsewhere = bacula("unload", "5", "0");
  EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;
  EXPECT_NE(elsewhere.err.find("VOL001 went back to its home cell, slot 1, not slot 5"), std::string::npos)
      << elsewhere.err;
  EXPECT_EQ(bacula("unload", "1", "0").status, 0);  // an empty drive stays empty

  // transfer SLOT DESTINATION (the destination where the archive device
  // stands): a storage slot to another is refused, an import/export slot
  // (41 to 44, CAP 0,0,0) ejects or enters.
  TlxRun transfer = run_tlx({"changer", "bacula", config, "transfer", "2", "3", "0"});
  EXPECT_EQ(transfer.status, 1);
  EXPECT_NE(transfer.err.find("not from one storage slot to another"), std::string::npos) << transfer.err;
  TlxRun out = run_tlx({"changer", "bacula", config, "transfer", "2", "41", "0"});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_NE(out.err.find("VOL002 ejected through CAP 0,0,0"), std::string::npos) << out.err;
  EXPECT_EQ(bacula("list").out.find("2:VOL002"), std::string::npos);
  // An enter: what waits in the CAP goes to free cells of the server's choosing.
  TlxRun in = run_tlx({"changer", "bacula", config, "transfer", "42", "2", "0"});
  EXPECT_EQ(in.status, 0) << in.err;
  EXPECT_NE(in.err.find("NEW001 entered through CAP 0,0,0 into slot 2; NEW002 entered through CAP 0,0,0 into slot"),
            std::string::npos)
      << in.err;
  TlxRun none = run_tlx({"changer", "bacula", config, "transfer", "42", "2", "0"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("nothing waits in CAP 0,0,0"), std::string::npos) << none.err;

  const std::vector<std::vector<std::string>> usage = {{"load", "41", "0"}, {"load", "0", "0"},   {"load", "x", "0"},
                                                       {"load", "1", "7"},  {"unload", "x", "0"}, {"loaded", "0", "-1"},
                                                       {"rewind", "0", "0"}};
  for (const auto& u : usage) {
    TlxRun r = bacula(u[0], u[1], u[2]);
    EXPECT_EQ(r.status, 2) << u[0] << " " << u[1] << " " << u[2] << ": " << r.err;
    EXPECT_EQ(r.out, "");
  }
  dir.write("changer.state", "home VOL001 1\nhome VOL001\n");
  TlxRun bad_state = bacula("slots");
  EXPECT_EQ(bad_state.status, 2);
  EXPECT_NE(bad_state.err.find("changer.state:2: not a line of the changer's state"), std::string::npos)
      << bad_state.err;

  TlxRun no_config = run_tlx({"changer", "bacula", dir.file("missing.conf"), "slots", "0", "/dev/nst0", "0"});
  EXPECT_EQ(no_config.status, 2);
  EXPECT_NE(no_config.err.find("missing.conf: cannot be read"), std::string::npos) << no_config.err;
  std::string bad = dir.write("bad.conf", "panel 0,0,1 rows=4 cols=5\ndrive 0 0,0,10\n");
  TlxRun bad_config = run_tlx({"changer", "bacula", bad, "slots", "0", "/dev/nst0", "0"});
  EXPECT_EQ(bad_config.status, 2);
  EXPECT_NE(bad_config.err.find("bad.conf:2: \"0,0,10\" is not a drive id"), std::string::npos) << bad_config.err;
}

TEST_F(TlxChanger, AmandaSequence) {
  TlxRun info = amanda({"-info"});
  EXPECT_EQ(info.status, 0) << info.out << info.err;
  // The first number is the current slot, 1 before anything is loaded, and the second the number
  // of slots. Amanda is told 40 where Bacula is told 44, as the CAP cells are not counted here.
  EXPECT_EQ(info.out, "1 40 1 1\n");

  TlxRun first = amanda({"-slot", "first"});
  EXPECT_EQ(first.status, 0) << first.out;
  EXPECT_EQ(first.out, "1 /dev/nst0\n");
  // Relative to the slot loaded just before, so the current position has to carry over from one
  // run to the next.
  TlxRun next = amanda({"-slot", "next"});
  EXPECT_EQ(next.status, 0) << next.out;
  EXPECT_EQ(next.out, "2 /dev/nst0\n");  // VOL001 went home, VOL002 came in
  // Asks the server itself, so the test does not rely on the changer's own account of the move.
  json drive = tlx_json({"drives", "0,0,10,1"})["drives"][0];
  EXPECT_EQ(drive["volume"], "VOL002");

  TlxRun search = amanda({"-search", "SCR002"});
  EXPECT_EQ(search.status, 0) << search.out;
  EXPECT_EQ(search.out, "22 /dev/nst0\n");
  // A search loads the volume it finds and makes its slot the current one.
  EXPECT_EQ(amanda({"-info"}).out, "22 40 1 1\n");

  TlxRun eject = amanda({"-eject"});
  EXPECT_EQ(eject.status, 0) << eject.out;
  // The answer names the slot the volume went back to, not an empty position.
  EXPECT_EQ(eject.out, "22 /dev/nst0\n");
  EXPECT_TRUE(tlx_json({"drives", "0,0,10,1"})["drives"][0]["volume"].is_null());

  // Slots that are empty or not there answer 1, a broken setup 2.
  TlxRun empty = amanda({"-slot", "5"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.out, "5 slot 5 is empty\n");
  // 41 is the first number past the 40 storage slots. Here it answers 1 like an empty slot, while
  // Bacula's load of the same number answers 2.
  EXPECT_EQ(amanda({"-slot", "41"}).status, 1);
  EXPECT_EQ(amanda({"-search", "NOPE01"}).status, 1);
  EXPECT_EQ(amanda({"-eject"}).status, 1);  // nothing loaded
  TlxRun fatal = run_tlx({"changer", "amanda", dir.file("missing.conf"), "-info"});
  EXPECT_EQ(fatal.status, 2);
  // Amanda reads the result from standard output, so even a fatal error has to begin with a slot
  // field there; it is 0 because no slot is known.
  EXPECT_EQ(fatal.out.rfind("0 ", 0), 0u) << fatal.out;
  EXPECT_EQ(amanda({"-bogus"}).status, 2);
}

TEST_F(TlxChanger, NoGatewayIsFatalWithinTheTimeout) {
  // Ends the simulator while the configuration still names its socket, so the changer finds nobody
  // to answer.
  sim.reset();
  auto started = std::chrono::steady_clock::now();
  TlxRun amanda_gone = run_tlx({"--timeout", "1", "changer", "amanda", config, "-info"});
  EXPECT_EQ(amanda_gone.status, 2);
  EXPECT_EQ(amanda_gone.out.rfind("0 ", 0), 0u) << amanda_gone.out;
  TlxRun bacula_gone = run_tlx({"--timeout", "1", "changer", "bacula", config, "slots", "0", "/dev/nst0", "0"});
  // The same outage gives 3 to Bacula, with the output left empty, and 2 to Amanda, with a line on
  // standard output.
  EXPECT_EQ(bacula_gone.status, 3);
  EXPECT_EQ(bacula_gone.out, "");
  // Two runs of one second each should take about 2 s. The bound of 6 leaves room for a slow
  // machine, yet fails if the 120-second kind of wait were used instead of the option.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 6.0);
}

// A gateway that refuses connections is named as such by every contract,
// each with the status its caller takes for a failure, and `slots` of a
// changer without CAPs comes from the file alone.
TEST_F(TlxChanger, AGatewayThatRefusesConnectionsIsSaidAtOnce) {
  const std::string port = sim->socket();
  sim.reset();
  const std::string no_caps = dir.write("nocaps.conf", "socket " + port + "\nstate " + dir.file("changer.state") +
                                                           "\npanel 0,0,1-2 rows=4 cols=5\ndrive 0 0,0,10,1\n");
  TlxRun slots = run_tlx({"changer", "bacula", no_caps, "slots", "0", "/dev/nst0", "0"});
  EXPECT_EQ(slots.status, 0) << slots.err;
  EXPECT_EQ(slots.out, "40\n");
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const std::vector<Case> cases = {
      {{"changer", "bacula", no_caps, "loaded", "0", "/dev/nst0", "0"}, 3},
      {{"changer", "bacula", config, "slots", "0", "/dev/nst0", "0"}, 3},  // its CAPs' sizes come from the server
      {{"changer", "amanda", no_caps, "-slot", "1"}, 2},
      {{"mtx", "-f", no_caps, "status"}, 1},
  };
  for (const Case& c : cases) {
    TlxRun r = run_tlx(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[1] << " " << c.args[3];
    EXPECT_NE((r.out + r.err).find("the gateway refuses connections on socket " + port), std::string::npos)
        << r.out << r.err;
  }
}

// Backup software runs its changer as a user of its own (Debian: bacula,
// backup): a state file that user cannot make says so and who must be
// able to write its folder.
TEST_F(TlxChanger, AStateFolderTheUserCannotWriteNamesTheUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs tlx as nobody, which needs root";
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(config.c_str(), 0644), 0);
  tolma_test::RunResult r =
      tolma_test::run_program("/usr/sbin/runuser", {"-u", "nobody", "--", TLX_PATH, "changer", "bacula", config,
                                                    "slots", "0", "/dev/nst0", "0"});
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_NE(r.err.find("changer.state.lock: cannot be locked: Permission denied (the state file's folder must be "
                       "writable by the user the changer runs as, here nobody"),
            std::string::npos)
      << r.err;
}

// The wait for another call's lock on the state file is part of the call:
// it ends with the timeout, as a gateway that does not answer does.
TEST_F(TlxChanger, AStateFileLockedElsewhereEndsWithTheTimeout) {
  int held = open(dir.file("changer.state.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  auto started = std::chrono::steady_clock::now();
  TlxRun bacula_held =
      run_tlx({"--timeout", "1", "changer", "bacula", config, "loaded", "0", "/dev/nst0", "0"}, {}, 15000);
  TlxRun amanda_held = run_tlx({"--timeout", "1", "changer", "amanda", config, "-info"}, {}, 15000);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  close(held);
  EXPECT_EQ(bacula_held.status, 3) << bacula_held.err;
  EXPECT_EQ(bacula_held.out, "");
  EXPECT_NE(bacula_held.err.find("changer.state.lock: another changer call held the lock"), std::string::npos)
      << bacula_held.err;
  EXPECT_EQ(amanda_held.status, 2) << amanda_held.out;
  EXPECT_EQ(amanda_held.out.rfind("0 ", 0), 0u) << amanda_held.out;
  EXPECT_LT(took, 6.0);
  // Once the lock is free the same call goes through.
  EXPECT_EQ(bacula("loaded", "0", "0").out, "0\n");
}

// The remembered home slots follow the slot map: after the map changes,
// loaded answers the slot the home cell is now, or none when the cell is no
// slot any more, and unload empties the drive whatever slot it is given.
TEST_F(TlxChanger, HomeSlotsFollowTheMapWhenItChanges) {
  // A home line of an older state file, without its cell, beyond the map.
  dir.write("changer.state", "home VOL004 50\n");
  EXPECT_EQ(bacula("loaded", "0", "2").out, "0\n");  // VOL004 is in drive 2, its home no slot
  ASSERT_EQ(bacula("load", "23", "0").status, 0);    // SCR003, home cell 0,0,2,0,2
  ASSERT_EQ(bacula("load", "3", "1").status, 0);     // VOL003, home cell 0,0,1,0,2
  const std::string head = "socket " + sim->socket() + "\nstate " + dir.file("changer.state") + "\n";
  const std::string drives = "drive 0 0,0,10,1 /dev/nst0\ndrive 1 0,0,10,2 /dev/nst1\n";

  dir.write("changer.conf", head + "panel 0,0,2 rows=4 cols=5\npanel 0,0,1 rows=4 cols=5\n" + drives);  // swapped
  EXPECT_EQ(bacula("loaded", "0", "0").out, "3\n");
  EXPECT_EQ(bacula("loaded", "0", "1").out, "23\n");
  TlxRun list = bacula("list");
  EXPECT_NE(list.out.find("3:SCR003\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("23:VOL003\n"), std::string::npos) << list.out;

  dir.write("changer.conf", head + "panel 0,0,1 rows=4 cols=5\n" + drives);  // panel 0,0,2 left out
  TlxRun outside = bacula("loaded", "0", "0");
  EXPECT_EQ(outside.status, 0) << outside.err;
  EXPECT_EQ(outside.out, "0\n");  // SCR003's home cell is no slot now
  EXPECT_EQ(bacula("loaded", "0", "1").out, "3\n");
  EXPECT_NE(bacula("listall").out.find("D:0:F:0:SCR003\n"), std::string::npos);

  // The slot answered before the map shrank, now beyond it, still unloads.
  TlxRun stale = bacula("unload", "23", "0");
  EXPECT_EQ(stale.status, 0) << stale.err;
  EXPECT_NE(stale.err.find("SCR003 went back to its home cell, a cell outside the changer's slots, not slot 23"),
            std::string::npos)
      << stale.err;
  EXPECT_EQ(bacula("unload", "3", "1").status, 0);
  for (const char* drive : {"0,0,10,1", "0,0,10,2"})
    EXPECT_TRUE(tlx_json({"drives", drive})["drives"][0]["volume"].is_null()) << drive;
  EXPECT_NE(bacula("list").out.find("3:VOL003\n"), std::string::npos);
}
