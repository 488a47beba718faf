// The configuration reader of optlx and the text rules it rests on.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "optlx.h"

namespace {

TEST(OptlxText, CstripRemovesControlsBlanksAndHighBytesAtBothEnds) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"  type: tlx \r\n", "type: tlx"},
      {"\t\x01x y\x7f", "x y\x7f"},  // 127 is kept: it is above 32
      {"\xc3\xa9mid\xa0", "mid"},    // bytes 128 to 255 count as negative
      {" \n\t ", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s", c.in);
    EXPECT_STREQ(Cstrip(buf), c.out) << "input: " << c.in;
    EXPECT_EQ(Cstrip(buf), buf);
  }
  char up[] = "DRIVE-ID: A,B";
  EXPECT_STREQ(Cdowns(up), "drive-id: a,b");
}

TEST(OptlxText, NumbersAndDriveIds) {
  struct {
    const char* in;
    bool ok;
    int value;
    char rest;
  } numbers[] = {
      {"12", true, 12, '\0'},
      {"  +7:x", true, 7, ':'},
      {"-3", true, -3, '\0'},
      {"abc", true, 0, 'a'},
      {"2147483647", true, 2147483647, '\0'},
      {"2147483648", false, 0, '\0'},
      {"99999999999999999999", false, 0, '\0'},
  };
  for (const auto& c : numbers) {
    int v = 0;
    const char* rest = nullptr;
    EXPECT_EQ(ok_number(c.in, &v, &rest), c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.in;
      EXPECT_EQ(*rest, c.rest) << c.in;
    }
  }

  struct {
    const char* in;
    const char* normal;  // nullptr: refused
  } ids[] = {
      {"0,0,1,0", "0,0,1,0"},
      {"0, 0,\t1,  11", "0,0,1,11"},
      {"127,127,127,127", "127,127,127,127"},
      {"007,0,1,2", "7,0,1,2"},
      {"0,0,x,1", nullptr},    // third part is not a number
      {"0,0,1,x", nullptr},    // nor the fourth
      {"0,0,1,200", nullptr},  // does not fit a signed 8-bit field
      {"0,0,1,128", nullptr},
      {"-1,0,1,0", nullptr},
      {"0,0,1", nullptr},
      {"0,0,1,", nullptr},
      {"0,0,1,0,5", nullptr},
      {"0 ,0,1,0", nullptr},  // blanks only after a comma
      {"0,0,1,0 x", nullptr},
      {"", nullptr},
  };
  for (const auto& c : ids) {
    DRIVEID d{};
    OkDriveIdText normal = "";
    bool ok = ok_drive_id(c.in, &d, &normal);
    EXPECT_EQ(ok, c.normal != nullptr) << c.in;
    if (ok) {
      EXPECT_STREQ(normal, c.normal) << c.in;
    }
  }
  DRIVEID d{};
  ASSERT_TRUE(ok_drive_id("1,2,3,4", &d, nullptr));
  EXPECT_EQ(d.panel_id.lsm_id.acs, 1);
  EXPECT_EQ(d.panel_id.lsm_id.lsm, 2);
  EXPECT_EQ(d.panel_id.panel, 3);
  EXPECT_EQ(d.drive, 4);
}

struct Parm {
  int result;
  int pool;
  std::string env;
  std::string drive_id;
  std::string msg;
};

Parm st_read(const std::string& text, int drive_no) {
  FILE* fp = tmpfile();
  std::fwrite(text.data(), 1, text.size(), fp);
  std::rewind(fp);
  Parm p{};
  // A value no row expects, so a pool that okGetParm reports as found but does not store is
  // noticed.
  p.pool = -99;
  // These start without a value and are copied below whatever the result is, so okGetParm has to
  // leave a terminated string in all three, on failure too.
  OkEnvText env;
  OkDriveIdText drive_id;
  OkText msg;
  p.result = okGetParm(fp, drive_no, &p.pool, env, drive_id, msg);
  p.env = env;
  p.drive_id = drive_id;
  p.msg = msg;
  return p;
}

// Complete except for drive lines; rows about drives append their own.
const std::string kBase = "type: tlx\nenv: TOLMA_SSI_SOCKET=50004\npool: 5\n";

TEST(OptlxConfig, ReadsTheExampleFile) {
  Parm p = st_read(kBase + "drive-id: 1: 0,0,1,0\ndrive-id: 2: 0, 0, 1, 1\n", 2);
  EXPECT_EQ(p.result, 1) << p.msg;
  EXPECT_EQ(p.pool, 5);
  EXPECT_EQ(p.env, "TOLMA_SSI_SOCKET=50004");
  EXPECT_EQ(p.drive_id, "0,0,1,1");

  p = st_read(kBase, 0);  // no drive asked for
  EXPECT_EQ(p.result, 1) << p.msg;
  EXPECT_EQ(p.drive_id, "");
}

TEST(OptlxConfig, KeyRules) {
  struct {
    const char* name;
    std::string text;
    int drive_no;
    int result;
    std::string expect;  // the message on failure, else "pool|env|drive"
  } cases[] = {
      {"keys any case, blanks and comments around",
       "# a comment\n\n   TYPE:  TLX  \r\n Env: A_b=Mixed Case \nPOOL:   12 apples\nDrive-ID: 3 :0,0,1,0\n"
       "DRIVE-ID:3: 1,2,3,4\t\n",
       3, 1, "12|A_b=Mixed Case|1,2,3,4"},
      {"no type line", "env: A=1\npool: 1\n", 0, 0, "Not 'tlx' type."},
      {"other type", "type: tlz\nenv: A=1\npool: 1\n", 0, 0, "Not 'tlx' type."},
      {"type not at line start", "x type: tlx\nenv: A=1\npool: 1\n", 0, 0, "Not 'tlx' type."},
      {"any tlx line counts", "type: tlx\ntype: other\nenv: A=1\npool: 1\n", 0, 1, "1|A=1|"},
      {"no pool, even for a drive query", "type: tlx\nenv: A=1\ndrive-id: 1: 0,0,1,0\n", 1, 0,
       "Scratch pool id not found."},
      {"pool -1 is absent", "type: tlx\nenv: A=1\npool: 4\npool: -1\n", 0, 0, "Scratch pool id not found."},
      {"pool without digits is 0", "type: tlx\nenv: A=1\npool: none\n", 0, 1, "0|A=1|"},
      {"pool too large for a number is ignored", "type: tlx\nenv: A=1\npool: 3\npool: 99999999999\n", 0, 1, "3|A=1|"},
      {"last pool wins", "type: tlx\nenv: A=1\npool: 3\npool: 8\n", 0, 1, "8|A=1|"},
      {"drive missing", kBase + "drive-id: 1: 0,0,1,0\ndrive-id: 2: 0,0,1,1\n", 3, 0,
       "Drive id for drive-no '3' not found."},
      {"bad third part ignored", kBase + "drive-id: 1: 0,0,x,1\n", 1, 0, "Drive id for drive-no '1' not found."},
      {"fourth part out of range ignored, earlier line kept", kBase + "drive-id: 1: 0,0,1,2\ndrive-id: 1: 0,0,1,200\n",
       1, 1, "5|TOLMA_SSI_SOCKET=50004|0,0,1,2"},
      {"drive line without colon", kBase + "drive-id: 1 0,0,1,0\n", 1, 0, "Drive id for drive-no '1' not found."},
      {"drive line with empty id", kBase + "drive-id: 1:   \n", 1, 0, "Drive id for drive-no '1' not found."},
      {"drive line without text", kBase + "drive-id:\n", 1, 0, "Drive id for drive-no '1' not found."},
      {"drive number 0 never matches", kBase + "drive-id: 0: 0,0,1,0\n", 0, 1, "5|TOLMA_SSI_SOCKET=50004|"},
      {"type checked first", "env: A=1\n", 4, 0, "Not 'tlx' type."},
      {"pool checked before the drive", "type: tlx\n", 4, 0, "Scratch pool id not found."},
      {"drive checked before the environment", "type: tlx\npool: 1\n", 4, 0, "Drive id for drive-no '4' not found."},
      {"no environment entry", "type: tlx\npool: 1\nenv:   \n", 0, 0, "environment variable not found."},
      {"environment entry cut to 39", "type: tlx\npool: 1\nenv: " + std::string(45, 'E') + "\n", 0, 1,
       "1|EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE|"},
      {"environment entry cut at a blank keeps it", "type: tlx\npool: 1\nenv: A=" + std::string(36, 'x') + " yz\n", 0,
       1, "1|A=" + std::string(36, 'x') + " |"},
      {"last environment entry wins", "type: tlx\npool: 1\nenv: A=1\nenv: B=2\n", 0, 1, "1|B=2|"},
  };
  for (const auto& c : cases) {
    Parm p = st_read(c.text, c.drive_no);
    EXPECT_EQ(p.result, c.result) << c.name << ": " << p.msg;
    if (c.result == 0) {
      EXPECT_EQ(p.msg, c.expect) << c.name;
    } else {
      EXPECT_EQ(std::to_string(p.pool) + "|" + p.env + "|" + p.drive_id, c.expect) << c.name;
    }
  }
}

// A line longer than the reader's piece size is read in pieces; a key at
// the start of the next piece counts, the text of an overlong line is never
// taken whole.
TEST(OptlxConfig, LongLinesAreReadInPieces) {
  // The filler is exactly one piece long, so "pool: 9" begins the next piece and counts as a key
  // without a newline before it. With one character more or less the key would no longer sit at a
  // piece's start.
  std::string filler(OK_LINE_MAX, '#');
  Parm p = st_read("type: tlx\nenv: A=1\n" + filler + "pool: 9\n", 0);
  EXPECT_EQ(p.result, 1) << p.msg;
  EXPECT_EQ(p.pool, 9);

  std::string long_env = "env: B=" + std::string(1000, 'v') + "\n";
  p = st_read("type: tlx\npool: 1\n" + long_env, 0);
  EXPECT_EQ(p.result, 1) << p.msg;
  // B= takes two of the OK_ENV_MAX characters, the rest are v; the later pieces of the line add
  // nothing.
  EXPECT_EQ(p.env, "B=" + std::string(OK_ENV_MAX - 2, 'v'));

  // A drive id padded past any buffer is checked whole, not cut.
  p = st_read(kBase + "drive-id: 1: 0," + std::string(200, ' ') + "0, 1, 12\n", 1);
  EXPECT_EQ(p.result, 1) << p.msg;
  EXPECT_EQ(p.drive_id, "0,0,1,12");
}

TEST(OptlxConfig, UnreadableFileIsRefused) {
  // A read error must not pass for the end of an empty file, which would be reported as a missing
  // type instead.
  FILE* fp = std::fopen(".", "r");  // a directory opens but cannot be read
  ASSERT_NE(fp, nullptr);
  int pool = 0;
  OkEnvText env;
  OkDriveIdText drive_id;
  OkText msg;
  EXPECT_EQ(okGetParm(fp, 0, &pool, env, drive_id, msg), 0);
  EXPECT_STREQ(msg, "Can't read configuration file.");
}

}  // namespace
