// Request submission: the count limit, the packet version and SSI socket
// taken from the environment, the access id, the error lines, the one-time
// set-up, and conversion failures that send nothing.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "acs_request_util.h"
#include "cl_ipc.h"
#include "request_fixture.h"

namespace req_test {
namespace {

// Builds the whole log line, prefix and both newlines included, because the tests compare it for
// equality and not by search.
std::string count_line(const char* function, int count) {
  return std::string(function) + ": FATAL_ERROR! Number of objects requested, " + std::to_string(count) +
         ", greater than 42.\n\n";
}
const std::string kWriteFailed = "acs_ipc_write: FATAL_ERROR! cl_ipc_write() failed.\n\n";

// Whether `want` occurs in `lines` in this order (other lines, such as the
// IPC layer's own, may come between).
bool in_order(const std::vector<std::string>& lines, const std::vector<std::string>& want) {
  // Index of the next wanted line. A log line satisfies at most one entry of `want`, so an entry
  // listed twice needs two separate lines in the log; an empty `want` is met at once.
  size_t i = 0;
  for (const std::string& l : lines)
    if (i < want.size() && l == want[i]) ++i;
  return i == want.size();
}

// ---- the count limit ----

// Lists of 43 records of every kind, all bytes non-zero.
struct Lists {
  // 43 entries are one more than a request may carry, so the refused call still points at a list
  // as long as its count says.
  ACS acs[43];
  LSMID lsm[43];
  PANELID panel[43];
  SUBPANELID subpanel[43];
  CAPID cap[43];
  DRIVEID drive[43];
  PORTID port[43];
  VOLID vol[43];
  VOLRANGE range[43];
  POOLID pool[43];
  REQ_ID req[43];
  Lists() {
    // Non-zero bytes everywhere let a test tell a copied entry from the zero bytes of an unfilled
    // packet.
    std::memset(static_cast<void*>(this), 0x11, sizeof *this);
    // Volume labels are set again as text, with 'V' as first byte: still non-zero where the count
    // test looks.
    for (auto& v : vol) v = req_test::vol("VOL042");
    for (auto& r : range) r = req_test::range("VOL042", "VOL043");
  }
};
Lists L;
const CAPID kCap = cap(1, 1, 1);
const USERID kUser{};

struct CountCase {
  const char* function;
  // Makes the request with the given count; all other arguments are fixed in the lambda, so a
  // single test body can drive every request.
  std::function<STATUS(uint16_t)> call;
  size_t count_at;  // body offsets of the count and of the last of 42 entries
  // First byte of the 42nd entry: the start of the list plus 41 entry sizes. For acs_audit_lsm the
  // list starts at 10 with 2-byte entries, which gives 10 + 41 * 2 = 92.
  size_t last_at;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the function name for a
// failing case instead of the raw bytes of the struct.
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.function; }

// The table is a local static, built at the first call, so test registration can use it whatever
// the order in which the file's globals are initialised. The lambdas touch the lists only when
// they are called.
const std::vector<CountCase>& count_cases() {
  // Offsets differ by request, and the list need not follow its 2-byte count directly: in
  // acs_define_pool the count is at 12 and the list starts at 16.
  static const std::vector<CountCase> cases = {
      {"acs_audit_acs", [](uint16_t n) { return acs_audit_acs(1, L.acs, &kCap, n); }, 8, 10 + 41},
      {"acs_audit_lsm", [](uint16_t n) { return acs_audit_lsm(1, L.lsm, &kCap, n); }, 8, 10 + 41 * 2},
      {"acs_audit_panel", [](uint16_t n) { return acs_audit_panel(1, L.panel, &kCap, n); }, 8, 10 + 41 * 3},
      {"acs_audit_subpanel", [](uint16_t n) { return acs_audit_subpanel(1, L.subpanel, &kCap, n); }, 8, 10 + 41 * 7},
      {"acs_clear_lock_drive", [](uint16_t n) { return acs_clear_lock_drive(1, L.drive, n); }, 4, 6 + 41 * 4},
      {"acs_clear_lock_volume", [](uint16_t n) { return acs_clear_lock_volume(1, L.vol, n); }, 4, 6 + 41 * 7},
      {"acs_define_pool", [](uint16_t n) { return acs_define_pool(1, 1, 2, 3, L.pool, n); }, 12, 16 + 41 * 4},
      {"acs_delete_pool", [](uint16_t n) { return acs_delete_pool(1, L.pool, n); }, 0, 4 + 41 * 4},
      {"acs_eject", [](uint16_t n) { return acs_eject(1, 0, &kCap, n, L.vol); }, 4, 6 + 41 * 7},
      {"acs_lock_drive", [](uint16_t n) { return acs_lock_drive(1, 0, &kUser, L.drive, 0, n); }, 4, 6 + 41 * 4},
      {"acs_lock_volume", [](uint16_t n) { return acs_lock_volume(1, 0, &kUser, L.vol, 0, n); }, 4, 6 + 41 * 7},
      {"acs_query_acs", [](uint16_t n) { return acs_query_acs(1, L.acs, n); }, 4, 6 + 41},
      {"acs_query_cap", [](uint16_t n) { return acs_query_cap(1, L.cap, n); }, 4, 6 + 41 * 3},
      {"acs_query_clean", [](uint16_t n) { return acs_query_clean(1, L.vol, n); }, 4, 6 + 41 * 7},
      {"acs_query_drive", [](uint16_t n) { return acs_query_drive(1, L.drive, n); }, 4, 6 + 41 * 4},
      {"acs_query_lock_drive", [](uint16_t n) { return acs_query_lock_drive(1, L.drive, 0, n); }, 4, 6 + 41 * 4},
      {"acs_query_lock_volume", [](uint16_t n) { return acs_query_lock_volume(1, L.vol, 0, n); }, 4, 6 + 41 * 7},
      {"acs_query_lsm", [](uint16_t n) { return acs_query_lsm(1, L.lsm, n); }, 4, 6 + 41 * 2},
      {"acs_query_mount", [](uint16_t n) { return acs_query_mount(1, L.vol, n); }, 4, 6 + 41 * 7},
      {"acs_query_mount_scratch", [](uint16_t n) { return acs_query_mount_scratch(1, L.pool, n, 0); }, 6, 8 + 41 * 4},
      {"acs_query_pool", [](uint16_t n) { return acs_query_pool(1, L.pool, n); }, 4, 8 + 41 * 4},
      {"acs_query_port", [](uint16_t n) { return acs_query_port(1, L.port, n); }, 4, 6 + 41 * 2},
      {"acs_query_request", [](uint16_t n) { return acs_query_request(1, L.req, n); }, 4, 6 + 41 * 2},
      {"acs_query_scratch", [](uint16_t n) { return acs_query_scratch(1, L.pool, n); }, 4, 8 + 41 * 4},
      {"acs_query_volume", [](uint16_t n) { return acs_query_volume(1, L.vol, n); }, 4, 6 + 41 * 7},
      {"acs_set_cap", [](uint16_t n) { return acs_set_cap(1, 1, CAP_MODE_MANUAL, L.cap, n); }, 8, 10 + 41 * 3},
      {"acs_set_clean", [](uint16_t n) { return acs_set_clean(1, 0, 5, L.range, 1, n); }, 2, 4 + 41 * 14},
      {"acs_set_scratch", [](uint16_t n) { return acs_set_scratch(1, 0, 5, L.range, 1, n); }, 4, 6 + 41 * 14},
      {"acs_unlock_drive", [](uint16_t n) { return acs_unlock_drive(1, 0, L.drive, n); }, 4, 6 + 41 * 4},
      {"acs_unlock_volume", [](uint16_t n) { return acs_unlock_volume(1, 0, L.vol, n); }, 4, 6 + 41 * 7},
      {"acs_vary_acs", [](uint16_t n) { return acs_vary_acs(1, L.acs, STATE_ONLINE, 0, n); }, 8, 10 + 41},
      {"acs_vary_cap", [](uint16_t n) { return acs_vary_cap(1, L.cap, STATE_ONLINE, n); }, 8, 10 + 41 * 3},
      {"acs_vary_drive", [](uint16_t n) { return acs_vary_drive(1, 0, L.drive, STATE_ONLINE, n); }, 8, 10 + 41 * 4},
      {"acs_vary_lsm", [](uint16_t n) { return acs_vary_lsm(1, L.lsm, STATE_ONLINE, 0, n); }, 8, 10 + 41 * 2},
      {"acs_vary_port", [](uint16_t n) { return acs_vary_port(1, L.port, STATE_ONLINE, n); }, 8, 10 + 41 * 2},
      {"acs_venter", [](uint16_t n) { return acs_venter(1, &kCap, n, L.vol); }, 4, 6 + 41 * 7},
      {"acs_xeject", [](uint16_t n) { return acs_xeject(1, 0, &kCap, L.range, n); }, 4, 6 + 41 * 14},
  };
  return cases;
}

// Each case runs with a fake gateway of its own and an emptied log, so message numbers start at 0.
class CountLimit : public GatewayTest, public ::testing::WithParamInterface<CountCase> {};

// Tests both sides of the limit in one run: 42 must arrive complete and without a log line, 43
// must be refused with exactly one line and no packet.
TEST_P(CountLimit, FortyTwoFillTheListFortyThreeAreRefused) {
  const CountCase& c = GetParam();
  ASSERT_EQ(c.call(42), STATUS_SUCCESS);
  Bytes got = received(0);
  // The body starts at 224, behind the headers, so the body offsets of the table are added to
  // that.
  EXPECT_EQ(tolma_test::get_be16(got, 224 + c.count_at), 42);
  EXPECT_NE(got[224 + c.last_at], 0) << "the 42nd entry is missing";
  EXPECT_TRUE(log_lines().empty());

  EXPECT_EQ(c.call(43), STATUS_INVALID_VALUE);
  EXPECT_EQ(log_lines(), std::vector<std::string>{count_line(c.function, 43)});
  // The accepted request was message 0, so the probe sent here has to arrive as message 1.
  expect_nothing_sent_since(1);
}

// The function name becomes the suffix of the test name. GoogleTest accepts only letters, digits
// and underscores there and wants each name once, so a second case for a function would need
// another suffix.
INSTANTIATE_TEST_SUITE_P(ListRequests, CountLimit, ::testing::ValuesIn(count_cases()),
                         [](const ::testing::TestParamInfo<CountCase>& p) { return std::string(p.param.function); });

// The eject checks its count before the set-up: a refused first call of
// the process creates no socket.
TEST(CountLimitFirstCall, RefusedEjectCreatesNoSocket) {
  // Without the fixture no log hook is registered and no set-up has been run, hence the capture of
  // standard error. The test needs a process in which no earlier test has created the client's
  // socket.
  VOLID v[43] = {};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(acs_eject(1, 0, &kCap, 43, v), STATUS_INVALID_VALUE);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(count_line("acs_eject", 43)), std::string::npos) << err;
  EXPECT_EQ(sd_in, -1);
  EXPECT_STREQ(my_sock_name, "");
}

// ---- the IPC header the client's packets carry ----

TEST_F(GatewayTest, IpcHeaderCarriesTheReturnAddress) {
  // The 524 bytes checked below are the 224 of the headers and the 300 of a version 4 query body,
  // sent in full though this query has no list.
  ASSERT_EQ(acs_query_server(9), STATUS_SUCCESS);
  Bytes got = received(0);
  EXPECT_EQ(tolma_test::get_be32(got, 0), 524u);                 // byte_count
  EXPECT_EQ(tolma_test::get_be32(got, 4), uint32_t{TYPE_NONE});  // module type of a client
  EXPECT_EQ(FakeGateway::return_socket(got), std::string(my_sock_name));
  // Guards the comparison above, which two empty names would pass as well.
  EXPECT_FALSE(FakeGateway::return_socket(got).empty());
  EXPECT_EQ(tolma_test::get_be32(got, 32), static_cast<uint32_t>(::getpid()));
}

// ---- packet version ----

TEST_F(GatewayTest, PacketVersionFromTheEnvironment) {
  // A null value stands for an unset variable. The other rows show how the number is read: leading
  // blanks and a plus sign are accepted, and text after the digits is ignored, so "3abc" gives 3.
  const struct {
    const char* value;
    int version;
  } valid[] = {{nullptr, 4}, {"2", 2}, {"3", 3}, {"4", 4}, {"3abc", 3}, {"  3", 3}, {"+2", 2}};
  for (const auto& v : valid) {
    if (v.value)
      ::setenv("TOLMA_PACKET_VERSION", v.value, 1);
    else
      ::unsetenv("TOLMA_PACKET_VERSION");
    EXPECT_EQ(acs_get_packet_version(), v.version) << (v.value ? v.value : "unset");
  }
  EXPECT_TRUE(log_lines().empty());

  ::setenv("TOLMA_PACKET_VERSION", "5", 1);
  EXPECT_EQ(acs_get_packet_version(), 4);
  EXPECT_EQ(log_lines(), std::vector<std::string>{"acs_get_packet_version: WARNING. invalid packet version - 5 - "
                                                  "specified.\n Using default version 4.\n\n"});
  // Warned once per process, whatever the next invalid value.
  for (const char* bad : {"abc", "1", "0", "-3", "99999999999"}) {
    ::setenv("TOLMA_PACKET_VERSION", bad, 1);
    EXPECT_EQ(acs_get_packet_version(), 4) << bad;
  }
  // Still the one line for "5": the five values of the loop fell back to version 4 without a
  // further warning.
  EXPECT_EQ(log_lines().size(), 1u);
}

// Needs a process of its own: the warning comes once per process, so after the test above no line
// would be left to check. Text without digits is reported as 0.
TEST_F(GatewayTest, LettersOnlyPacketVersionWarnsWithZero) {
  ::setenv("TOLMA_PACKET_VERSION", "abc", 1);
  EXPECT_EQ(acs_get_packet_version(), 4);
  EXPECT_EQ(log_lines(), std::vector<std::string>{"acs_get_packet_version: WARNING. invalid packet version - 0 - "
                                                  "specified.\n Using default version 4.\n\n"});
}

TEST_F(GatewayTest, PacketVersionIsReadForEveryRequest) {
  DRIVEID d = drive(0, 0, 1, 1);
  ::setenv("TOLMA_PACKET_VERSION", "3", 1);
  ASSERT_EQ(acs_query_drive(1, &d, 1), STATUS_SUCCESS);
  ::unsetenv("TOLMA_PACKET_VERSION");
  ASSERT_EQ(acs_query_drive(2, &d, 1), STATUS_SUCCESS);
  // Version 3 sends only what is used: 224 bytes of headers, 8 before the list and 4 for one drive
  // make 236. Version 4 sends its full 300-byte body, 524 in all.
  EXPECT_EQ(received(0).size(), 236u);
  EXPECT_EQ(received(1).size(), 524u);
}

// ---- the SSI socket ----

TEST(SsiSocket, DefaultsTo50004) {
  ::unsetenv("TOLMA_SSI_SOCKET");
  // Holds only while no earlier lookup in the process has fixed another name.
  EXPECT_STREQ(acs_get_sockname(), "50004");
}

TEST_F(GatewayTest, SocketNameIsFixedAtTheFirstLookup) {
  FakeGateway other;
  // This request makes the first lookup. The set-up done by the fixture does not fix the name, or
  // the bad values tested below would go unnoticed.
  ASSERT_EQ(acs_start(1), STATUS_SUCCESS);
  other.export_socket_name();
  ASSERT_EQ(acs_start(2), STATUS_SUCCESS);
  // Waiting for both messages here comes first; only then does a count of zero at the other
  // gateway prove that the second request did not go there.
  EXPECT_TRUE(gw.wait_for_messages(2));
  EXPECT_EQ(other.message_count(), 0u);
}

class BadSocketName : public GatewayTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BadSocketName, RefusedUntilCorrected) {
  ::setenv("TOLMA_SSI_SOCKET", GetParam(), 1);
  EXPECT_EQ(acs_start(1), STATUS_IPC_FAILURE);
  // One failed request logs the write failure twice, which is why it is listed twice. in_order()
  // lets the IPC layer's own lines stand between them.
  EXPECT_TRUE(in_order(log_lines(), {std::string("acs_get_sockname: FATAL_ERROR! Socket name supplied, ") + GetParam() +
                                         ", has alphabetic characters.\n\n",
                                     kWriteFailed, kWriteFailed}));
  // Checked again at the next request: a corrected value is taken.
  gw.export_socket_name();
  EXPECT_EQ(acs_start(2), STATUS_SUCCESS);
  // Packet 2 is the gateway's first message, so the refused request left nothing behind.
  EXPECT_EQ(tolma_test::get_be16(received(0), 56), 2);
}

// A letter, a blank, a sign, and 17 digits (longer than the name buffer).
INSTANTIATE_TEST_SUITE_P(Values, BadSocketName, ::testing::Values("12a4", "12 4", "+1234", "-1", "12345678901234567"));

// Unlike a name with wrong characters, an empty one passes the check and is fixed like any other,
// so the corrected value exported afterwards is not taken up.
TEST_F(GatewayTest, EmptySocketNameIsKeptAndEverySendFails) {
  ::setenv("TOLMA_SSI_SOCKET", "", 1);
  EXPECT_EQ(acs_start(1), STATUS_IPC_FAILURE);
  gw.export_socket_name();
  EXPECT_EQ(acs_start(2), STATUS_IPC_FAILURE);
  EXPECT_STREQ(acs_get_sockname(), "");
  // Two lines for each of the two failed requests; the count is taken before acs_enter adds its
  // own.
  EXPECT_EQ(std::count(log_lines().begin(), log_lines().end(), kWriteFailed), 4);
  // Every failure of the submission is the same to acs_enter.
  EXPECT_EQ(acs_enter(3, &kCap, 0), STATUS_IPC_FAILURE);
}

TEST(SsiSocket, SixteenDigitsFitTheNameBuffer) {
  ::setenv("TOLMA_SSI_SOCKET", "1234567890123456", 1);
  // The longest name accepted: the 17 digits among the bad values above are refused.
  EXPECT_STREQ(acs_get_sockname(), "1234567890123456");
}

// ---- the access id ----

TEST_F(GatewayTest, AccessIdRules) {
  // Exactly as long as the user id field, which spans packet offsets 78 to 141, so there is no
  // room for a terminator.
  const std::string u64(64, 'u');
  ASSERT_EQ(acs_set_access(u64.c_str()), STATUS_SUCCESS);
  ASSERT_EQ(acs_start(1), STATUS_SUCCESS);
  Bytes got = received(0);
  EXPECT_EQ(std::string(got.begin() + 78, got.begin() + 142), u64);  // the whole user id, no terminator
  EXPECT_EQ(got[142], 0);                                            // password untouched

  ASSERT_EQ(acs_set_access("short"), STATUS_SUCCESS);
  // One character too many is refused as a whole and not cut; the packet sent next shows that
  // "short" is still in force.
  EXPECT_EQ(acs_set_access(std::string(65, 'x').c_str()), STATUS_INVALID_VALUE);
  ASSERT_EQ(acs_start(2), STATUS_SUCCESS);
  got = received(1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&got[78])), "short");  // kept
  // The access id travels byte for byte: what lies behind the terminator
  // of a shorter user id is still the earlier one.
  EXPECT_EQ(std::string(got.begin() + 84, got.begin() + 142), u64.substr(6));
  // The 64 password bytes behind the user id stay zero through both changes.
  EXPECT_EQ(Bytes(got.begin() + 142, got.begin() + 206), Bytes(64, 0));

  // A null user id is accepted and clears the one in force.
  ASSERT_EQ(acs_set_access(nullptr), STATUS_SUCCESS);
  ASSERT_EQ(acs_start(3), STATUS_SUCCESS);
  EXPECT_EQ(received(2)[78], 0);  // empty user id
}

TEST_F(GatewayTest, LockRequestsSendTheirOwnUserId) {
  ASSERT_EQ(acs_set_access("process_user"), STATUS_SUCCESS);
  USERID u{};
  // Copies no terminator; the zeroed record supplies the remaining 60 bytes that the comparison
  // expects.
  std::memcpy(u.user_label, "abcd", 4);
  VOLID v = vol("VOL001");
  ASSERT_EQ(acs_lock_volume(1, 0, &u, &v, 0, 1), STATUS_SUCCESS);
  Bytes got = received(0);
  Bytes want = cat({Bytes{'a', 'b', 'c', 'd'}, Bytes(60, 0)});
  EXPECT_EQ(Bytes(got.begin() + 78, got.begin() + 142), want);
  // The next request carries the process's user id again.
  ASSERT_EQ(acs_start(2), STATUS_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&received(1)[78])), "process_user");
}

// Null is refused for a single record as well as for a list, and for acs_lock_drive even with a
// count of 0. The closing probe arrives as message 0, so none of the four calls sent a packet.
TEST_F(GatewayTest, NullRecordsAreRefusedNotFollowed) {
  EXPECT_EQ(acs_enter(1, nullptr, 0), STATUS_INVALID_VALUE);
  EXPECT_EQ(acs_audit_server(1, nullptr), STATUS_INVALID_VALUE);
  EXPECT_EQ(acs_query_drive(1, nullptr, 1), STATUS_INVALID_VALUE);
  EXPECT_EQ(acs_lock_drive(1, 0, nullptr, nullptr, 0, 0), STATUS_INVALID_VALUE);
  expect_nothing_sent_since(0);
}

// ---- error lines ----

TEST_F(GatewayTest, ErrorLines) {
  // Covers the lookup of both parts of a line. An unknown caller (99) puts the undefined-format
  // text, without a newline, where the function name would stand; an unknown message (19, 23)
  // keeps the name and replaces the message.
  const struct {
    int32_t caller;
    int message;
    std::string line;
  } cases[] = {
      {99, 3, "Format undefined for message 99FATAL_ERROR! cl_ipc_write() failed.\n\n"},
      {32, 19, "acs_response: Format undefined for message 19\n"},
      {205, 1, "acs_select_input: FATAL_ERROR! cl_select_input() failed.\n\n"},
      {0, 23, "acs_audit_acs: Format undefined for message 23\n"},
  };
  for (const auto& c : cases) {
    log_lines().clear();
    // The function name comes from this global and not from an argument, so it has to be set
    // before each acs_error() call.
    acs_caller = c.caller;
    acs_error(c.message);
    EXPECT_EQ(log_lines(), std::vector<std::string>{c.line}) << c.caller << "/" << c.message;
  }
  log_lines().clear();
  acs_caller = ACS_CALLER_QUERY_ACS;
  // The two values fill the number requested and the limit in the format.
  acs_error(ACSMSG_COUNT_TOO_LARGE, 43, 42);
  EXPECT_EQ(log_lines(), std::vector<std::string>{count_line("acs_query_acs", 43)});
}

TEST_F(GatewayTest, OverlongErrorLineIsCut) {
  // Far longer than the 512 bytes that may come out, so the cut falls inside the value and the
  // start of the line survives.
  std::string value(2000, 'z');
  acs_caller = ACS_CALLER_GET_SOCKNAME;
  acs_error(ACSMSG_BAD_SOCKET_NAME, value.c_str());
  ASSERT_EQ(log_lines().size(), 1u);
  EXPECT_EQ(log_lines()[0].size(), 512u);  // 511 characters of the line and the newline
  EXPECT_EQ(log_lines()[0].rfind("acs_get_sockname: FATAL_ERROR! Socket name supplied, zzz", 0), 0u);
}

// ---- conversion failures send nothing and log nothing ----

TEST_F(GatewayTest, ConversionFailureSendsNothing) {
  // Media type 5 fits a version 4 packet but is refused on the way to version 3, and a request for
  // version 2 fails with the same status.
  POOLID p = pool(1);
  for (const char* version : {"3", "2"}) {
    ::setenv("TOLMA_PACKET_VERSION", version, 1);
    EXPECT_EQ(acs_mount_scratch(1, 0, 1, drive(0, 0, 1, 1), 5), STATUS_INVALID_MEDIA_TYPE);
    EXPECT_EQ(acs_query_mount_scratch(1, &p, 1, 5), STATUS_INVALID_MEDIA_TYPE);
  }
  EXPECT_TRUE(log_lines().empty());
  ::unsetenv("TOLMA_PACKET_VERSION");
  // The version is unset first, so that the probe itself goes out as a version 4 packet.
  expect_nothing_sent_since(0);
}

// ---- set-up failure ----

// With no descriptor left the own socket cannot be created: the first call
// gets the failure (message 4), later ones go ahead and fail in the IPC
// layer.
TEST(SetUp, FailureIsReportedOnceAndNotRetried) {
  // The gateway, and the capture of standard error, must have their descriptors before the limit
  // is lowered.
  FakeGateway gw;
  gw.export_socket_name();
  ::unsetenv("TOLMA_PACKET_VERSION");
  ::testing::internal::CaptureStderr();
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // dup() returns the lowest free descriptor. With 0 to 6 open it gives 7, and a limit of 7 then
  // leaves no number for a new socket, while the open ones keep working.
  int probe = ::dup(0);
  ASSERT_GE(probe, 0);
  ::close(probe);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(probe);  // every descriptor from here on is refused
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  STATUS first = acs_start(1);
  // Restored before any check, so that reading the captured output and all later code can open
  // descriptors again.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(first, STATUS_IPC_FAILURE);  // the status of the socket creation
  EXPECT_NE(err.find("acs_verify_ssi_running: FATAL_ERROR! cl_ipc_create() failed.\n"), std::string::npos) << err;

  ml_output_register(capture_log);
  // The set-up counts as done although it failed, so this reports success; the missing socket
  // shows only when the next request tries to send.
  EXPECT_EQ(acs_verify_ssi_running(), STATUS_SUCCESS);
  EXPECT_EQ(acs_start(2), STATUS_IPC_FAILURE);
  ml_output_register(nullptr);
  EXPECT_EQ(gw.message_count(), 0u);
}

// A failed set-up is passed through by acs_set_access, which then leaves
// the access id alone.
TEST(SetUp, FailureReachesAcsSetAccess) {
  ::testing::internal::CaptureStderr();
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  int probe = ::dup(0);
  ASSERT_GE(probe, 0);
  ::close(probe);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(probe);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  // The first call of the process triggers the set-up, so this test too needs a process without
  // earlier requests.
  STATUS first = acs_set_access("someone");
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(first, STATUS_IPC_FAILURE);
  // Still empty: the failure returned before the user id was stored.
  EXPECT_EQ(global_aid.user_id.user_label[0], '\0');
  // Not retried: the next call sets the user id.
  EXPECT_EQ(acs_set_access("someone"), STATUS_SUCCESS);
  EXPECT_STREQ(global_aid.user_id.user_label, "someone");
}

// ---- the request header ----

TEST(BuildHeader, ClearsTheBufferAndFillsTheHeader) {
  // Three bytes take the terminator along. The rest of the field must still be zero from program
  // start, as the comparison below covers all 64 bytes.
  std::memcpy(global_aid.user_id.user_label, "me", 3);
  uint8_t buffer[300];
  // The filler exposes any byte below 260 that is not cleared and any byte from 260 on that is
  // written.
  std::memset(buffer, 0xAA, sizeof buffer);
  ASSERT_EQ(acs_build_header(buffer, 260, 258, COMMAND_QUERY, EXTENDED, VERSION4, -1), STATUS_SUCCESS);
  Bytes got(buffer, buffer + 260);
  Hdr h{258, COMMAND_QUERY, EXTENDED, 0, -1, VERSION4, "me"};
  // packet() leaves all unset bytes zero, so equality proves the clearing as well as the fields.
  EXPECT_EQ(got, packet(260, h, {}));
  EXPECT_EQ(got[56], 0x01);  // packet_id 258
  EXPECT_EQ(got[57], 0x02);
  EXPECT_EQ(got[76], 0xFF);  // lock_id -1
  EXPECT_EQ(got[77], 0xFF);
  EXPECT_EQ(buffer[260], 0xAA);  // nothing beyond the size
  // One byte less than the 224 that the headers take.
  EXPECT_EQ(acs_build_header(buffer, 223, 1, COMMAND_QUERY, EXTENDED, VERSION4, 0), STATUS_INVALID_VALUE);
}

}  // namespace
}  // namespace req_test
