// The ssisim program on loopback: start-up and stop, requests of every
// packet version, refused requests, bad framing, the packet trace and the
// event logger.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "acs_requests_v2v3.h"
#include "csi_header.h"
#include "loopback.h"
#include "sim_process.h"

using namespace ssisim_test;

namespace {

constexpr std::size_t H = sizeof(MESSAGE_HEADER);

// The options, the extended option 0x20, the packet id and the lock id 5 are distinctive values,
// because the version test checks that each comes back in the acknowledgement. The same body is
// sent whatever the version says.
Bytes mount_request(int32_t version, int return_port, uint16_t packet_id = 7) {
  MOUNT_REQUEST body = mount_body();
  return with_ipc(message(COMMAND_MOUNT, version, &body, sizeof body, EXTENDED | READONLY, 0x20, packet_id, 5),
                  return_port);
}

// Standard output of a simulator that is ready: the ready file comes first,
// the line on standard output just after it.
std::string ready_output(const SimProcess& sim) {
  // The ready file can exist a moment before the line reaches standard output, so this polls every
  // 10 ms for the newline. After ten seconds it returns what there is, and the caller's comparison
  // then fails with the partial text.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (sim.output().find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) usleep(10000);
  return sim.output();
}

// A port nobody listens on (it was free a moment ago).
int free_port() { return tolma_test::unused_loopback_port(); }

}  // namespace

TEST(SsisimStartup, ReadyLineAndCleanStopOnTermAndInt) {
  // Each signal needs a simulator of its own, since stop() ends the process.
  for (int sig : {SIGTERM, SIGINT}) {
    SimProcess sim({"--no-event-log"});
    ASSERT_TRUE(sim.wait_ready()) << sim.errors();
    EXPECT_EQ(ready_output(sim), "ssisim: ready on socket " + std::to_string(sim.port()) + "\n");
    EXPECT_EQ(read_file(sim.dir().file("ready")), sim.output());
    EXPECT_EQ(sim.stop(sig), 0) << "signal " << sig;
  }
}

TEST(SsisimStartup, RefusesASocketInUseAndBadCommandLines) {
  // Stays alive to the end of the test: the two simulators that follow must find its port
  // occupied.
  SimProcess first({"--no-event-log"});
  ASSERT_TRUE(first.wait_ready());
  SimProcess second({"--socket", std::to_string(first.port()), "--no-event-log"}, true);
  // Exit status 1 stands for a start that failed at run time; the bad command lines below give 2.
  EXPECT_EQ(second.wait_exit(10000), 1);
  EXPECT_NE(second.errors().find("cannot listen on SSI socket " + std::to_string(first.port())), std::string::npos)
      << second.errors();
  // The event logger's socket counts the same.
  SimProcess third({"--event-log-socket", std::to_string(first.port())});
  EXPECT_EQ(third.wait_exit(10000), 1);
  EXPECT_NE(third.errors().find("cannot listen on event-log socket"), std::string::npos) << third.errors();

  // In order: a number with a stray letter in it, an unknown profile, an unknown option, and an
  // option whose value is absent. Each must end the program before it serves.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"--socket", "50x04"}, {"--profile", "nosuch"}, {"--frobnicate"}, {"--trace"}}) {
    SimProcess bad(args, true);
    EXPECT_EQ(bad.wait_exit(10000), 2) << args[0];
    EXPECT_NE(bad.errors().find("ssisim: "), std::string::npos);
  }
}

TEST(SsisimStartup, SsiSocketComesFromTheEnvironmentUnlessGiven) {
  int port = free_port();
  // The child process inherits the variable, so it has to be set before the simulator is started.
  setenv("TOLMA_SSI_SOCKET", std::to_string(port).c_str(), 1);
  {
    // The port must come from the environment here, so no --socket may reach the program. The
    // expected ready line below names the port chosen above, which would not match if one did.
    SimProcess sim({"--no-event-log"}, true);
    ASSERT_TRUE(sim.wait_ready()) << sim.errors();
    EXPECT_EQ(sim.output(), "ssisim: ready on socket " + std::to_string(port) + "\n");
  }
  SimProcess given({"--no-event-log"});  // --socket 0 wins
  ASSERT_TRUE(given.wait_ready());
  // The first simulator ended with its block and freed the port. A program that wrongly preferred
  // the environment could therefore start on it, and this comparison would catch it.
  EXPECT_NE(given.port(), port);
  // Later tests in the same process start simulators too and must not inherit the port.
  unsetenv("TOLMA_SSI_SOCKET");
}

TEST(SsisimStartup, HelpNamesEveryOption) {
  SimProcess help({"--help"}, true);
  EXPECT_EQ(help.wait_exit(10000), 0);
  std::string text = help.output();
  // The blank after --event-log matters: without it the search would also be satisfied by
  // --event-log-socket, and a help text lacking the shorter option would pass.
  for (const char* option : {"--socket", "--event-log-socket", "--no-event-log", "--event-log ", "--profile", "--trace",
                             "--ready-file", "--read-timeout", "--help", "--inventory", "--state", "--delay", "--fail",
                             "--version", "TOLMA_SSI_SOCKET", "check", "library"})
    EXPECT_NE(text.find(option), std::string::npos) << option;
}

TEST(SsisimStartup, VersionAndASystemChosenEventLoggerPort) {
  SimProcess version({"--version"}, true);
  EXPECT_EQ(version.wait_exit(10000), 0);
  EXPECT_EQ(version.output(), std::string("ssisim ") + TOLMA_VERSION + "\n");

  // The SSI port stays the first number of the ready line, in the file too.
  SimProcess sim({"--event-log-socket=0"});
  ASSERT_TRUE(sim.wait_ready()) << sim.errors();
  std::string line = ready_output(sim);
  std::string head = "ssisim: ready on socket " + std::to_string(sim.port()) + ", event log on socket ";
  // Has to be an assertion that stops the test: the number below is read at offset head.size(),
  // which lies within the line only if the line really starts with this text.
  ASSERT_EQ(line.compare(0, head.size(), head), 0) << line;
  EXPECT_EQ(read_file(sim.dir().file("ready")), line);
  // What follows the head is the port and the newline, and atoi stops at the newline. Text that is
  // not a number gives 0, which the next check refuses.
  int logger = std::atoi(line.c_str() + head.size());
  ASSERT_GT(logger, 0) << line;
  EXPECT_NE(logger, sim.port());
  // Connecting shows that the port in the ready line is the one really bound, not the 0 that was
  // asked for.
  int fd = connect_to(logger);
  EXPECT_GE(fd, 0) << "nothing listens on the event logger's port " << logger;
  if (fd >= 0) close(fd);
}

TEST(SsisimStartup, WarnsAboutOptionsItDoesNotUse) {
  const std::string inventory = tolma_test::example_inventory();
  // The check profile has no use for an inventory, yet the option is no error: the simulator
  // starts and only warns.
  SimProcess check({"--profile", "check", "--inventory", inventory, "--no-event-log"});
  ASSERT_TRUE(check.wait_ready()) << check.errors();
  EXPECT_NE(check.errors().find("ssisim: warning: --inventory is not used"), std::string::npos) << check.errors();

  // A state file that holds a library wins over the inventory, and says so.
  TempDir dir;
  const std::string state = dir.file("library.db");
  const std::string warning = "ssisim: warning: " + state + " holds a saved library: it is used and the inventory " +
                              inventory + " is ignored (remove " + state + " to start afresh from the inventory)";
  // The order of the rounds matters. In the first the state file does not exist yet, so the
  // inventory is used without a warning; that run leaves a library in the file, which the second
  // round finds.
  for (bool saved : {false, true}) {
    SimProcess sim({"--inventory", inventory, "--state", state, "--no-event-log"});
    ASSERT_TRUE(sim.wait_ready()) << sim.errors();
    // Compares presence with expectation, so the round without a saved library also fails if the
    // warning appears.
    EXPECT_EQ(sim.errors().find(warning) != std::string::npos, saved) << sim.errors();
    EXPECT_EQ(sim.stop(), 0);
  }
}

TEST(SsisimRequests, AnsweredInTheVersionTheyArrivedIn) {
  SimProcess sim({"--profile", "default", "--no-event-log"});
  ASSERT_TRUE(sim.wait_ready());
  ClientSocket client;
  // Carries the message id of one round into the next, to show that two successive requests get
  // different ids although both use packet id 7.
  uint16_t last_id = 0;
  for (int32_t version : {VERSION4, VERSION3, VERSION2}) {
    ASSERT_TRUE(send_to(sim.port(), mount_request(version, client.port())));
    std::vector<Bytes> r = client.receive_until_final();
    ASSERT_EQ(r.size(), 2u) << "version " << version;
    const Bytes& ack = r[0];
    // The fields below are read at fixed offsets: the status at 224, the type at 228 and the
    // message id at 264. 224 + 44 = 268 bytes cover them all, so a shorter answer must end the
    // test here.
    ASSERT_GE(ack.size(), 224u + 44);
    IPC_HEADER ipc;
    std::memcpy(&ipc, ack.data(), sizeof ipc);
    EXPECT_EQ(ipc.byte_count.get(), ack.size());
    EXPECT_EQ(ipc.module_type.get(), TYPE_SSI);
    // Answers name the simulator's own SSI port and process id as their sender, not those of the
    // client that asked.
    EXPECT_EQ(std::string(ipc.return_socket), std::to_string(sim.port()));
    EXPECT_EQ(ipc.return_pid.get(), static_cast<uint32_t>(sim.pid()));
    MESSAGE_HEADER h;
    std::memcpy(&h, ack.data() + IPC_HEADER_SIZE, sizeof h);
    EXPECT_EQ(h.packet_id.get(), 7);
    EXPECT_EQ(h.command.get(), COMMAND_MOUNT);
    // An acknowledgement carries the request's option bits with ACKNOWLEDGE added. The final
    // response further down has the request's bits alone, which is what tells the two apart.
    EXPECT_EQ(h.message_options, EXTENDED | READONLY | ACKNOWLEDGE);
    EXPECT_EQ(h.version.get(), version);
    EXPECT_EQ(h.extended_options.get(), 0x20u);
    EXPECT_EQ(h.lock_id.get(), 5);
    EXPECT_EQ(status_of(ack), STATUS_VALID);
    EXPECT_EQ(load_be32(ack.data() + 228), static_cast<uint32_t>(TYPE_NONE));
    uint16_t id = load_be16(ack.data() + 264);
    EXPECT_NE(id, 0);
    EXPECT_NE(id, last_id);
    last_id = id;

    const Bytes& fin = r[1];
    EXPECT_EQ(options_of(fin), EXTENDED | READONLY);
    EXPECT_EQ(version_of(fin), version);
    EXPECT_EQ(status_of(fin), STATUS_SUCCESS);
  }
}

TEST(SsisimRequests, RefusedWithTheFittingFinalStatus) {
  SimProcess sim({"--no-event-log"});
  ASSERT_TRUE(sim.wait_ready());
  ClientSocket client;
  QUERY_REQUEST panels{};
  panels.type = TYPE_PANEL;
  AUDIT_REQUEST audit{};
  audit.type = TYPE_ACS;
  audit.count = 43;
  V3_QUERY_REQUEST media{};
  media.type = TYPE_MIXED_MEDIA_INFO;
  MOUNT_REQUEST mount = mount_body();
  struct Case {
    // Label that names the failing case in the assertion messages.
    const char* what;
    Bytes msg;
    STATUS expected;
  } cases[] = {
      {"recovery", message(COMMAND_RECOVERY, VERSION4, nullptr, 0), STATUS_INVALID_COMMAND},
      {"command 99", message(static_cast<COMMAND>(99), VERSION4, nullptr, 0), STATUS_INVALID_COMMAND},
      {"version 7", message(COMMAND_MOUNT, 7, mount), STATUS_INVALID_VERSION},
      {"query of panels", message(COMMAND_QUERY, VERSION4, panels), STATUS_INVALID_TYPE},
      {"audit of 43 ACSs", message(COMMAND_AUDIT, VERSION4, audit), STATUS_COUNT_TOO_LARGE},
      {"audit of 43 ACSs, version 2", message(COMMAND_AUDIT, VERSION2, audit), STATUS_COUNT_TOO_LARGE},
      {"media query in version 3", message(COMMAND_QUERY, VERSION3, &media, 300), STATUS_INVALID_TYPE},
      {"mount cut short", message(COMMAND_MOUNT, VERSION4, &mount, 12), STATUS_MESSAGE_TOO_SMALL},
  };
  // One simulator and one client serve all the cases, so a refusal that upset the server or left a
  // stray answer behind would show in the case after it.
  for (const Case& c : cases) {
    ASSERT_TRUE(send_to(sim.port(), with_ipc(c.msg, client.port())));
    std::vector<Bytes> r = client.receive_until_final();
    // A refused request gets its final response straight away, with no acknowledgement before it;
    // an accepted one gets two messages.
    ASSERT_EQ(r.size(), 1u) << c.what;
    EXPECT_TRUE(is_final(r[0])) << c.what;
    EXPECT_EQ(status_of(r[0]), c.expected) << c.what;
    // Byte 12 of the message, counted without the IPC header, holds the version. The answer
    // repeats it even where it is the reason for the refusal: the request in version 7 is answered
    // in version 7.
    EXPECT_EQ(version_of(r[0]), load_be32(c.msg.data() + 12)) << c.what;
  }
  // Still serving.
  ASSERT_TRUE(send_to(sim.port(), mount_request(VERSION4, client.port())));
  EXPECT_EQ(client.receive_until_final().size(), 2u);
}

TEST(SsisimRobustness, BadPeersDoNotHoldUpOtherClients) {
  // A read deadline of one second keeps the wait for the silent peer short.
  SimProcess sim({"--no-event-log", "--read-timeout", "1"});
  ASSERT_TRUE(sim.wait_ready());
  ClientSocket client;
  Bytes good = mount_request(VERSION4, client.port());

  int silent = connect_to(sim.port());  // connects and never writes
  ASSERT_GE(silent, 0);
  Bytes small = good;
  // The first four bytes of the IPC header are the byte count. 40 is refused as too small and 5000
  // as too large, whatever number of bytes really follows.
  store_be32(small.data(), 40);
  Bytes large = good;
  store_be32(large.data(), 5000);
  Bytes promised = good;
  // A believable count, so the simulator goes on reading for 100 bytes that do not come.
  store_be32(promised.data(), static_cast<uint32_t>(good.size() + 100));  // more than is sent
  Bytes no_return = good;
  // Blanks the return socket name, which starts at byte 16 of the IPC header, so there is no
  // address to answer to.
  std::memset(no_return.data() + 16, 0, SOCKNAME_SIZE);
  Bytes dead_return = mount_request(VERSION4, free_port());
  // Answers to this one would arrive at the simulator's own SSI socket as if they were new
  // requests; it has to notice that and say so in its log.
  Bytes own_return = mount_request(VERSION4, sim.port());
  for (const Bytes& bad : {small, large, promised, no_return, dead_return, own_return, Bytes(30, 0xFF)})
    ASSERT_TRUE(send_to(sim.port(), bad));

  // Ten clients at once, each with its own return socket, while the bad
  // peers are still pending.
  std::vector<std::unique_ptr<ClientSocket>> clients;
  for (int i = 0; i < 10; ++i) {
    clients.push_back(std::make_unique<ClientSocket>());
    // Packet ids run from 100 to 109, one for each client, so that a mixed-up answer can be
    // recognised below.
    ASSERT_TRUE(send_to(sim.port(), mount_request(VERSION3, clients.back()->port(), static_cast<uint16_t>(100 + i))));
  }
  for (int i = 0; i < 10; ++i) {
    std::vector<Bytes> r = clients[static_cast<std::size_t>(i)]->receive_until_final();
    ASSERT_EQ(r.size(), 2u) << "client " << i;
    // The packet id comes first in the message header, right after the IPC header. Client 3, for
    // example, must read 103 in its final response.
    EXPECT_EQ(load_be16(r[1].data() + IPC_HEADER_SIZE), 100 + i);
  }

  // The silent peer is dropped after its read deadline.
  pollfd p{silent, POLLIN, 0};
  // Waits up to ten seconds for a deadline of one, and keeps the read below from blocking for good
  // if the connection stays open.
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  char byte;
  // Zero bytes mean end of file: the simulator closed the connection and sent nothing on it.
  EXPECT_EQ(read(silent, &byte, 1), 0);
  close(silent);

  ASSERT_TRUE(send_to(sim.port(), good));
  EXPECT_EQ(client.receive_until_final().size(), 2u);
  EXPECT_EQ(sim.stop(), 0);
  // Taken after the stop, when the process can add nothing more to its log.
  std::string log = sim.errors();
  for (const char* line : {"invalid byte count 40", "invalid byte count 5000", "names no valid return socket",
                           "no complete message within", "closed after", "own socket"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

namespace {

// One packet of the trace: the two heading lines as they stand in the file, and the bytes of its
// hex dump.
struct TracedPacket {
  std::string date, source;
  Bytes bytes;
};

// Reads a trace the way the decoder does: a packet starts at "0000:".
std::vector<TracedPacket> read_trace(const std::string& text) {
  // The date and source lines stand before the dump they belong to, so they are held back until a
  // line with "0000:" opens the packet and takes them over.
  std::vector<TracedPacket> out;
  std::string date, source;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (l.find("0000:") != std::string::npos) {
      out.push_back({date, source, {}});
      // Without this a packet lacking its heading lines would inherit those of the packet before,
      // and the check for an empty date could not fail.
      date.clear(), source.clear();
    }
    // A dump line has its offset in columns 0 to 3 and a colon in column 4. The bytes are two hex
    // digits each, in columns 8, 11, 14 and so on. Dump lines before the first packet are passed
    // over.
    if (l.size() > 4 && l[4] == ':') {
      for (std::size_t p = 8; p < l.size() && !out.empty(); p += 3)
        out.back().bytes.push_back(static_cast<uint8_t>(std::stoi(l.substr(p, 2), nullptr, 16)));
    } else if (l.size() > 20 && l[2] == '-' && l[5] == '-' && l.compare(18, 3, "SSI") == 0) {
      // A date line is known by its shape: dashes in columns 2 and 5 and "SSI" in column 18. The
      // size check comes first so that these columns exist.
      date = l;
    } else if (l.find("Packet source") != std::string::npos) {
      source = l;
    }
  }
  return out;
}

}  // namespace

TEST(SsisimTraceLog, OnePacketPerMessageWithCsiHeader) {
  TempDir dir;
  std::string trace = dir.file("trace.log");
  ClientSocket client;
  std::vector<Bytes> sent, received;
  {
    // The simulator lives in a block of its own and is stopped before the trace is read, so the
    // file is complete by then.
    SimProcess sim({"--no-event-log", "--trace", trace});
    ASSERT_TRUE(sim.wait_ready());
    for (int32_t version : {VERSION4, VERSION2}) {
      sent.push_back(mount_request(version, client.port()));
      ASSERT_TRUE(send_to(sim.port(), sent.back()));
      for (Bytes& m : client.receive_until_final()) received.push_back(m);
    }
    EXPECT_EQ(sim.stop(), 0);
  }
  ASSERT_EQ(received.size(), 4u);
  std::vector<TracedPacket> packets = read_trace(read_file(trace));
  // Two requests and the four messages received in answer to them.
  ASSERT_EQ(packets.size(), 6u);
  // request, acknowledgement, final; twice
  for (std::size_t i = 0; i < packets.size(); ++i) {
    const TracedPacket& p = packets[i];
    bool request = i % 3 == 0;
    // Finds the message as it went over the socket. For i = 4 that is group 1, position 1, so
    // received[1 * 2 + 1 - 1] = received[2], the acknowledgement of the second request; i = 5
    // gives received[3], its final response.
    const Bytes& wire = request ? sent[i / 3] : received[(i / 3) * 2 + (i % 3) - 1];
    EXPECT_FALSE(p.date.empty()) << i;
    EXPECT_EQ(p.source.find("From Client") != std::string::npos, request) << p.source;
    // In the trace a CSI header takes the place of the IPC header; from there on the bytes must be
    // the same as on the wire.
    ASSERT_EQ(p.bytes.size(), CSI_HEADER_SIZE + wire.size() - IPC_HEADER_SIZE) << i;
    EXPECT_TRUE(std::equal(wire.begin() + IPC_HEADER_SIZE, wire.end(), p.bytes.begin() + CSI_HEADER_SIZE)) << i;
    CSI_HEADER csi;
    std::memcpy(&csi, p.bytes.data(), sizeof csi);
    // The address is the client's return socket in requests and answers alike, so it is not the
    // sender's address in an answer.
    EXPECT_EQ(csi.raddr.sin_port.get(), client.port());
    EXPECT_EQ(csi.syntax.get(), CSI_SYNTAX_XDR);
    EXPECT_EQ(Bytes(csi.raddr.sin_addr, csi.raddr.sin_addr + 4), (Bytes{127, 0, 0, 1}));
  }
}

TEST(SsisimEventLogger, KeepsEventLogTextsAndInformMessages) {
  TempDir dir;
  std::string log = dir.file("events.log");
  int el_port = free_port();
  SimProcess sim({"--event-log-socket", std::to_string(el_port), "--event-log", log});
  ASSERT_TRUE(sim.wait_ready()) << sim.errors();

  // Built by hand: the IPC header and a four-byte field, to which the text is appended. The module
  // type at byte 4 and the request id at byte 36 come out in the log as "none[3]".
  Bytes event(IPC_HEADER_SIZE + 4);
  store_be32(event.data() + 4, TYPE_NONE);
  store_be32(event.data() + 36, 3);  // request id
  store_be32(event.data() + IPC_HEADER_SIZE, 1);
  const char text[] = "cl_ipc_write: Sending message to socket 1 failed\n";
  // sizeof counts the terminating zero, so it travels with the text.
  event.insert(event.end(), text, text + sizeof text);
  // Has to come after the text is added, because the count covers the whole message.
  store_be32(event.data(), static_cast<uint32_t>(event.size()));
  ASSERT_TRUE(send_to(el_port, event));

  // An inform message goes to the SSI socket, not to the event logger's, and is still kept in the
  // same log file. Its command is at byte 60, its status at 224 and its type at 228; the rest
  // stays zero.
  Bytes inform(268);
  store_be32(inform.data(), 268);
  store_be32(inform.data() + 60, COMMAND_UNSOLICITED_EVENT);
  store_be32(inform.data() + 224, STATUS_IPC_FAILURE);
  store_be32(inform.data() + 228, TYPE_IPC);
  ASSERT_TRUE(send_to(sim.port(), inform));

  // Both are written as they arrive.
  std::string kept;
  // Neither message is answered, so there is nothing to receive and wait for. The file is read
  // again every 10 ms, 500 times at most, which is about five seconds.
  for (int i = 0; i < 500 && kept.find("inform") == std::string::npos; ++i) {
    usleep(10000);
    kept = read_file(log);
  }
  EXPECT_NE(kept.find(" event none[3]:\ncl_ipc_write: Sending message to socket 1 failed\n"), std::string::npos)
      << kept;
  EXPECT_NE(kept.find("status STATUS_IPC_FAILURE, type IPC"), std::string::npos) << kept;
  EXPECT_EQ(sim.stop(), 0);
}

TEST(SsisimStartup, LibraryProfileStartsFromAnInventory) {
  const char* source = std::getenv("TOLMA_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::string inventory = tolma_test::example_inventory();
  SimProcess sim({"--profile", "library", "--inventory", inventory, "--no-event-log"});
  ASSERT_TRUE(sim.wait_ready()) << sim.errors();
  ClientSocket client;
  QUERY_REQUEST q{};
  q.type = TYPE_STORAGE_SERVER;
  ASSERT_TRUE(send_to(sim.port(), with_ipc(message(COMMAND_QUERY, VERSION4, q), client.port())));
  std::vector<Bytes> r = client.receive_until_final();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(status_of(r[1]), STATUS_SUCCESS);

  // Without an inventory it is the default profile, started from the built-in
  // example library.
  SimProcess builtin({"--no-event-log"});
  ASSERT_TRUE(builtin.wait_ready()) << builtin.errors();
  ClientSocket second;
  QUERY_REQUEST volumes{};
  volumes.type = TYPE_VOLUME;
  // The count says how many identifiers of the array are filled in; here it is the first one
  // alone.
  volumes.select_criteria.ids.count = 1;
  std::memcpy(volumes.select_criteria.ids.identifier.volume_id[0].external_label, "VOL001", 6);
  ASSERT_TRUE(send_to(builtin.port(), with_ipc(message(COMMAND_QUERY, VERSION4, volumes), second.port())));
  std::vector<Bytes> v = second.receive_until_final();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(status_of(v[1]), STATUS_SUCCESS);

  SimProcess missing({"--profile", "library", "--inventory", "/nonexistent/inventory", "--no-event-log"});
  // An inventory that cannot be read ends the program with status 1, as a socket in use does, not
  // with the 2 of a bad command line.
  EXPECT_EQ(missing.wait_exit(10000), 1);
  EXPECT_NE(missing.errors().find("inventory"), std::string::npos) << missing.errors();
}

TEST(SsisimRobustness, RunningOutOfDescriptorsClosesTheOldestIncompleteConnections) {
  // Room for the standard streams, the listener, the wake pipe and a few
  // connections (and the pipe the sanitizers' memory checks open).
  SimProcess sim({"--no-event-log", "--read-timeout", "10"}, false, 16);
  ASSERT_TRUE(sim.wait_ready()) << sim.errors();
  std::vector<int> silent;
  for (int i = 0; i < 30; ++i) {
    int fd = connect_to(sim.port());
    // Some of the connections may fail once the simulator is full; those that succeed are kept
    // open and silent.
    if (fd >= 0) silent.push_back(fd);
  }
  // While the silent peers are still connected, the oldest of them give way
  // and the next request is served, long before their read timeout.
  ClientSocket client;
  ASSERT_TRUE(send_to(sim.port(), mount_request(VERSION4, client.port())));
  // Five seconds is half the read timeout, so an answer in time shows that older connections were
  // closed to make room.
  EXPECT_EQ(client.receive_until_final(5000).size(), 2u) << sim.errors();
  for (int fd : silent) close(fd);
  EXPECT_EQ(sim.stop(), 0) << sim.errors();
  std::string log = sim.errors();
  std::size_t lines = 0;
  // Counts the occurrences of the phrase, starting each search one character after the last hit.
  // The number must lie between 1 and 9: the closing is reported, but not once for each
  // connection.
  for (std::size_t at = log.find("to make room for new ones"); at != std::string::npos;
       at = log.find("to make room for new ones", at + 1))
    ++lines;
  EXPECT_GT(lines, 0u) << log;
  EXPECT_LT(lines, 10u) << "one line a second at most";
}

// A request to one simulator whose return socket is another simulator's SSI
// socket: the second takes the answers for what they are, responses, and
// answers none of them, so the two do not talk to each other without end.
TEST(SsisimRobustness, ResponsesSentAsRequestsAreNotAnswered) {
  SimProcess a({"--no-event-log"});
  SimProcess b({"--no-event-log"});
  ASSERT_TRUE(a.wait_ready()) << a.errors();
  ASSERT_TRUE(b.wait_ready()) << b.errors();
  ASSERT_TRUE(send_to(a.port(), mount_request(VERSION4, b.port())));
  // No message marks the end of a conversation that should not take place, so the test allows a
  // loop one second to show itself. Two simulators answering each other would fill their logs far
  // beyond the four lines allowed below.
  usleep(1000000);
  auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
  EXPECT_LE(lines(a.errors()), 4) << a.errors().substr(0, 2000);
  EXPECT_LE(lines(b.errors()), 4) << b.errors().substr(0, 2000);
  EXPECT_NE(b.errors().find("is itself a response"), std::string::npos) << b.errors().substr(0, 2000);
  EXPECT_EQ(a.stop(), 0);
  EXPECT_EQ(b.stop(), 0);
}

// A peer that marks nothing as a response: the same refusal is not sent to
// the same return socket again and again.
TEST(SsisimRobustness, AReturnSocketIsNotSentTheSameRefusalTwice) {
  SimProcess sim({"--no-event-log"});
  ASSERT_TRUE(sim.wait_ready()) << sim.errors();
  ClientSocket client;
  // An unknown command is refused with a single message, which the test can then send back.
  const Bytes bad = with_ipc(message(static_cast<COMMAND>(99), VERSION4, nullptr, 0), client.port());
  ASSERT_TRUE(send_to(sim.port(), bad));
  std::vector<Bytes> first = client.receive_until_final();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(status_of(first[0]), STATUS_INVALID_COMMAND);
  // The refusal itself, sent back as if it were a request, is refused once;
  // the refusal of that, sent back again, is not answered.
  auto as_request = [&](const Bytes& response) {
    // Takes off the response's IPC header and puts on a new one that names the client's return
    // port. The message itself, with the refusal's status, stays as it was.
    return with_ipc(Bytes(response.begin() + IPC_HEADER_SIZE, response.end()), client.port());
  };
  Bytes echo = as_request(first[0]);
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(send_to(sim.port(), echo));
    // The first round expects an answer and allows five seconds for it. The later rounds expect
    // silence and have to wait out their whole time, so they get half a second.
    Bytes got = client.receive(round == 0 ? 5000 : 500);
    if (round == 0) {
      ASSERT_FALSE(got.empty());
      // From here on the echo is the refusal of the refusal; rounds 1 and 2 both send this same
      // message.
      echo = as_request(got);
    } else {
      EXPECT_TRUE(got.empty()) << "round " << round;
    }
  }
  EXPECT_EQ(sim.stop(), 0);
}

// Two processes in a row that get the same return port from the system. The
// gateway speaks up about the change of owner only when it cancelled or
// dropped something of the earlier one: an owner that was answered in full
// and has gone away is no news.
TEST(SsisimRobustness, AReturnSocketsNewOwnerIsToldOfOnlyWhenTheEarlierOneLosesSomething) {
  // The delay given to the mount decides whether the earlier owner still has something to lose
  // when the new one appears: with 0 it has its final response, with 5 seconds it has only the
  // acknowledgement.
  struct Case {
    const char* name;
    const char* mount_seconds;
    bool earlier_waits_for_its_final;
    bool told;
  };
  for (const Case& c : {Case{"answered in full", "0", true, false}, Case{"mount pending", "5", false, true}}) {
    SCOPED_TRACE(c.name);
    SimProcess sim({"--no-event-log", "--delay", std::string("MOUNT=") + c.mount_seconds});
    ASSERT_TRUE(sim.wait_ready()) << sim.errors();
    ClientSocket client;  // one listening socket plays both owners
    MOUNT_REQUEST m{};
    std::memcpy(m.volume_id.external_label, "VOL001", 6);
    m.count = 1;
    m.drive_id[0] = DRIVEID{{{0, 0}, 10}, 1};
    // The last argument is the process id in the IPC header. The port stays the same in both
    // requests, so the change from 1111 to 2222 is what tells the simulator of a new owner.
    ASSERT_TRUE(send_to(sim.port(), with_ipc(message(COMMAND_MOUNT, VERSION4, m), client.port(), 0, 1111)));
    // With the mount pending only one message is read, the acknowledgement. Waiting for the final
    // response would complete the request and leave nothing to cancel.
    std::vector<Bytes> earlier = c.earlier_waits_for_its_final ? client.receive_until_final(20000)
                                                               : std::vector<Bytes>{client.receive(20000)};
    ASSERT_FALSE(earlier.empty());
    // Confirms the starting point: the mount must be finished in the first case and still open in
    // the second before the new owner speaks up.
    ASSERT_EQ(is_final(earlier.back()), c.earlier_waits_for_its_final);
    QUERY_REQUEST q{};
    q.type = TYPE_STORAGE_SERVER;
    ASSERT_TRUE(send_to(sim.port(), with_ipc(message(COMMAND_QUERY, VERSION4, &q, sizeof q), client.port(), 0, 2222)));
    // The new owner must get its own final response in both cases, whatever became of the mount.
    std::vector<Bytes> own = client.receive_until_final(20000);
    ASSERT_FALSE(own.empty());
    ASSERT_TRUE(is_final(own.back()));
    const std::string errors = sim.errors();
    const bool told = errors.find("now belongs to process 2222, no longer to process 1111") != std::string::npos;
    EXPECT_EQ(told, c.told) << errors;
    if (c.told) {
      EXPECT_NE(errors.find("the earlier one's 1 pending requests are cancelled"), std::string::npos) << errors;
    }
    EXPECT_EQ(sim.stop(), 0);
  }
}
