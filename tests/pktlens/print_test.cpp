// Report layout and field printers of the trace decoder, on a packet placed
// directly in the decoder's buffers.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "defs.h"
#include "td_out.h"
#include "td_print.h"

namespace {

// Puts `bytes` at the start of the packet buffer with their hex text, the
// rest of the buffer zero.
void load_packet(const std::vector<uint8_t>& bytes) {
  // Clearing the whole buffer keeps bytes of an earlier, longer packet from showing up behind a
  // shorter one.
  std::memset(td_msg_buf, 0, sizeof td_msg_buf);
  td_ascii_len = 0;
  for (std::size_t i = 0; i < bytes.size() && i < TD_MSG_BUF_SIZE; ++i) {
    td_msg_buf[i] = bytes[i];
    // Size 3 holds two digits and the terminator, which the next pair overwrites: bytes 00 ab
    // leave "00ab" and a td_ascii_len of 4.
    std::snprintf(td_ascii_buf + td_ascii_len, 3, "%02x", bytes[i]);
    td_ascii_len += 2;
  }
  // Needed for an empty packet, where the loop writes nothing and the old hex text would otherwise
  // remain.
  td_ascii_buf[td_ascii_len] = '\0';
}

// Returns what `f` sends to standard output, through stdio or through the decoder's own output
// functions. Captures do not nest, so `f` must not call capture itself.
template <typename F>
std::string capture(F f) {
  // Text still waiting in stdio from before the call would otherwise land in the captured string.
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  f();
  // Must come before the capture ends, so that decoder output not yet passed on is part of the
  // result.
  td_out_flush();
  return ::testing::internal::GetCapturedStdout();
}

// Every test of this fixture starts in the long format with 300 zero bytes gathered, so a test may
// switch to format 1 or load another packet without affecting the next one.
class PktlensPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    td_output_format = 0;
    load_packet(std::vector<uint8_t>(300, 0));
  }
};

// Indent of continuation lines: 4 spaces, 20 for the label, 9 for "[0228:07]", 2 spaces and 2 for
// "0x" make 37, which puts further hex digits right under the first ones.
const std::string k37(37, ' ');

TEST_F(PktlensPrint, FieldLineLayouts) {
  std::vector<uint8_t> bytes(300, 0);
  std::memcpy(bytes.data() + 228, "ABC123", 6);
  for (int i = 0; i < 64; ++i) bytes[100 + i] = static_cast<uint8_t>(0x41 + i % 26);
  load_packet(bytes);
  std::string sixty(60, 'x');

  struct Case {
    const char* what;
    int format;
    const char* label;
    unsigned offset;
    unsigned width;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"volume id, long", 0, "volume_id", 228, 7, "ABC123",
       "    volume_id           [0228:07]  0x41424331323300   ABC123\n"},
      {"volume id, short", 1, "volume_id", 228, 7, "ABC123", "    volume_id                ABC123\n"},
      {"short text in a 32-byte field: text on the first of four lines", 0, "identifier", 0, 32, "0,0,10,3",
       "    identifier          [0000:32]  0x0000000000000000 0,0,10,3\n" + k37 + "0000000000000000 \n" + k37 +
           "0000000000000000 \n" + k37 + "0000000000000000 \n"},
      {"60 characters in a 4-byte field", 0, "status", 0, 4, sixty,
       "    status              [0000:04]  0x00000000         " + sixty.substr(0, 26) + "\n" + k37 +
           std::string(17, ' ') + sixty.substr(26, 26) + "\n" + k37 + std::string(17, ' ') + sixty.substr(52) + "\n"},
      {"a label longer than its column pushes the line right", 0, "clean cart capability", 0, 1, "x",
       "    clean cart capability[0000:01]  0x00" + std::string(15, ' ') + "x\n"},
      {"field past the gathered bytes shows no hex", 0, "count", 400, 2, "0",
       "    count               [0400:02]  0x                 0\n"},
      {"field half inside the gathered bytes shows what exists", 0, "freecells", 298, 4, "0",
       "    freecells           [0298:04]  0x0000             0\n"},
  };
  for (const Case& c : cases) {
    td_output_format = c.format;
    std::string out = capture([&] { td_print(c.label, td_msg_buf + c.offset, c.width, c.text.c_str()); });
    EXPECT_EQ(out, c.expected) << c.what;
  }
}

TEST_F(PktlensPrint, UserIdWrapsHexAndTextOnTheSameLines) {
  std::vector<uint8_t> bytes(300, 0);
  std::string user(40, 'u');
  std::memcpy(bytes.data() + 82, user.data(), user.size());
  load_packet(bytes);
  std::string out = capture([] { td_print_userid(td_msg_buf + 82); });
  std::vector<std::string> lines;
  // Splits at newlines and drops them; text after the last newline would not be counted.
  for (std::size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(out.substr(at, nl - at));
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "    user_id             [0082:64]  0x7575757575757575 " + std::string(26, 'u'));
  EXPECT_EQ(lines[1], k37 + "7575757575757575 " + std::string(14, 'u'));
  // The text is used up here, but the padded hex column still leaves its trailing space.
  EXPECT_EQ(lines[2], k37 + "7575757575757575 ");
  EXPECT_EQ(lines[7], k37 + "0000000000000000 ");
}

TEST_F(PktlensPrint, UserIdTextStopsAtItsField) {
  std::vector<uint8_t> bytes(300, 0);
  // The 64 characters fill the field with no zero byte, so only the field width can end the text;
  // the bytes at 146, which is 82 + 64, must not appear.
  std::memset(bytes.data() + 82, 'U', 64);
  std::memcpy(bytes.data() + 146, "hunter2", 7);  // the password that follows
  load_packet(bytes);
  td_output_format = 1;
  std::string out = capture([] { td_print_userid(td_msg_buf + 82); });
  EXPECT_EQ(out, "    user_id                  " + std::string(64, 'U') + "\n");
}

TEST_F(PktlensPrint, HexDumpOfFortyBytes) {
  std::vector<uint8_t> bytes(40);
  for (int i = 0; i < 40; ++i) bytes[i] = static_cast<uint8_t>(i);
  load_packet(bytes);
  std::string out = capture([] { td_hex_dump(); });
  // Offsets are decimal, a wider gap follows the eighth byte, and the last row holds the remaining
  // 8 of 40 bytes. Each row begins with its newline, so the dump ends without one.
  EXPECT_EQ(out,
            "--------------------------------------------------------------------------------\nMessage contents:\n"
            "\n0000:  00 01 02 03 04 05 06 07   08 09 0a 0b 0c 0d 0e 0f "
            "\n0016:  10 11 12 13 14 15 16 17   18 19 1a 1b 1c 1d 1e 1f "
            "\n0032:  20 21 22 23 24 25 26 27 ");
}

TEST_F(PktlensPrint, FieldValues) {
  td_output_format = 1;
  std::vector<uint8_t> bytes(64, 0);
  bytes[0] = 0xff, bytes[1] = 0xff;                                        // count 65535
  std::memset(bytes.data() + 4, 0xff, 4);                                  // freecells -1
  bytes[8] = 0xff;                                                         // media type -1
  bytes[12] = 0, bytes[13] = 0, bytes[14] = 0, bytes[15] = 2;              // location 2
  bytes[19] = 3;                                                           // location 3: past the last value
  bytes[23] = 3;                                                           // cap mode 3
  bytes[27] = 4;                                                           // clean cart 4: the bound
  bytes[32] = 0x80, bytes[33] = 0x00;                                      // lock id -32768
  bytes[36] = 0xf6, bytes[37] = 0x00, bytes[38] = 0x0a, bytes[39] = 0x03;  // drive -10,0,10,3
  load_packet(bytes);
  struct Case {
    void (*printer)(const uint8_t*);
    unsigned offset;
    const char* expected;
  };
  const Case cases[] = {
      {td_print_count, 0, "    count                    65535\n"},
      {td_print_freecells, 4, "    freecells                -1\n"},
      {td_print_media_type, 8, "    media_type               -1\n"},
      {td_print_location, 12, "    location                 LOCATION_DRIVE\n"},
      {td_print_location, 16, "    location                 Invalid value\n"},
      {td_print_cap_mode, 20, "    cap_mode                 CAP_MODE_SAME\n"},
      {td_print_cap_mode, 28, "    cap_mode                 Invalid value\n"},
      {td_print_clean_cart_cap, 24, "    clean cart capability    Invalid value\n"},
      {td_print_lockid, 32, "    lock_id                  -32768\n"},
      {td_print_driveid, 36, "    drive_id                 -10,0,10,3\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(capture([&] { c.printer(td_msg_buf + c.offset); }), c.expected) << "offset " << c.offset;
  }
}

TEST_F(PktlensPrint, IdListByType) {
  td_output_format = 1;
  load_packet({0, 1, 2, 3, 4, 5});
  // The last argument selects the form of the cap id: with 1 an id takes two bytes and the second
  // starts at byte 2, with 2 it takes three and the second starts at byte 3.
  EXPECT_EQ(capture([] { td_print_id_list(td_msg_buf, TYPE_CAP, 2, 1); }),
            "    cap_id                   0,1\n    cap_id                   2,3\n");
  EXPECT_EQ(capture([] { td_print_id_list(td_msg_buf, TYPE_CAP, 2, 2); }),
            "    cap_id                   0,1,2\n    cap_id                   3,4,5\n");
  // A type without an id form gives one message, not one for each of the 4 ids asked for.
  EXPECT_EQ(capture([] { td_print_id_list(td_msg_buf, TYPE_AUDIT, 2, 4); }), "Invalid type : 2\n");
}

TEST_F(PktlensPrint, CountsFromThePacketStopAtTheBufferEnd) {
  td_output_format = 1;
  load_packet(std::vector<uint8_t>(TD_MSG_BUF_SIZE, 0x41));
  // 4089 + 7 = 4096: the last whole volume id.
  EXPECT_EQ(capture([] { td_print_volid_list(td_msg_buf + 4089, 0xffff); }), "    volume_id                AAAAAA\n");
  EXPECT_EQ(capture([] { td_print_volid_list(td_msg_buf + 4090, 3); }), "");
  // (4096 - 4000) / 4 = 24 drive ids fit.
  std::string drives = capture([] { td_print_driveid_list(td_msg_buf + 4000, 0xffff); });
  EXPECT_EQ(std::count(drives.begin(), drives.end(), '\n'), 24);
  // Fields beyond the buffer read as zero.
  EXPECT_EQ(td_get_u32(td_msg_buf + 4094), 0x41410000u);
  EXPECT_EQ(td_get_u16(td_msg_buf + TD_MSG_BUF_SIZE), 0u);
  EXPECT_EQ(std::string(td_text(td_msg_buf + 4093, 11)), "AAA");
}

TEST(PktlensRmSpace, RemovesEveryWhiteSpaceCharacter) {
  // Holds all six white space characters of the C locale, at both ends and between letters.
  char text[] = " a\tb\nc\vd\fe\rf  ";
  EXPECT_STREQ(td_rm_space(text), "abcdef");
  char none[] = "";
  EXPECT_STREQ(td_rm_space(none), "");
}

// The narrow conversions keep only the low bits of their argument: 0x1ffff becomes 65535 as
// unsigned 16 bits, while 0xffff and 0xff become -1 as signed 16 and 8 bits.
TEST(PktlensNumberText, Conversions) {
  EXPECT_STREQ(td_utoa(4294967295u), "4294967295");
  EXPECT_STREQ(td_ultoa(4294967295u), "4294967295");
  EXPECT_STREQ(td_ltoa(-1), "-1");
  EXPECT_STREQ(td_stoa(0xffff), "-1");
  EXPECT_STREQ(td_ustoa(0x1ffff), "65535");
  EXPECT_STREQ(td_ctoa(0xff), "-1");
  const uint8_t addr[6] = {127, 0, 0, 1, 255, 9};
  // td_net_addr reads through the bounded view: an address outside the
  // packet buffer reads as zero.
  EXPECT_STREQ(td_net_addr(addr), "0.0.0.0.0.0");
  std::memcpy(td_msg_buf, addr, sizeof addr);
  EXPECT_STREQ(td_net_addr(td_msg_buf), "127.0.0.1.255.9");
}

}  // namespace
