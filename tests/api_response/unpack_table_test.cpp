// Every command's response, crafted byte by byte in packet versions 2, 3
// and 4, delivered on loopback and read with acs_response; the caller's
// buffer must then hold exactly the expected result record.
#include <gtest/gtest.h>

#include <functional>

#include "acsapi_response.h"
#include "response_fixture.h"

using namespace resp_test;

namespace {

// In version 2 a wildcard is written as its code; the record always holds
// the wildcard value.
int acs(int v) { return v == 2 ? 127 : -1; }
// The -1 fills a single byte of the packet, so versions 3 and 4 send 0xFF where version 2 sends
// 16.
int lsm(int v) { return v == 2 ? 16 : -1; }
// A CAP has two distinct wildcards: version 2 code 3 must come out as -1 and code 4 as -2. The
// eject case sends both, which would expose a conversion that merges them.
int cap_any(int v) { return v == 2 ? 3 : -1; }
int cap_all(int v) { return v == 2 ? 4 : -2; }

// One command answered in one way. Offsets in build count from the start of the body, where the
// status written by rs(0, ...) takes 40 bytes, so command data starts at 40. Offsets in expect
// count from the start of the caller's record, where that status shrinks to one 32-bit word and
// data starts at 4.
struct Case {
  const char* name;
  COMMAND command;
  // Or-ed with EXTENDED to form the message options. INTERMEDIATE also makes the test expect
  // RT_INTERMEDIATE instead of RT_FINAL.
  uint8_t options;
  std::function<void(Msg&, int)> build;  // the body in the given version
  // Takes no version, because the record must come out the same whichever packet version carried
  // the response.
  std::function<void(Rec&)> expect;
};

// Many of the records hold parallel arrays of 42 slots, however few entries arrive, so the offsets
// of later arrays are fixed. With three-byte ids from 10, for instance, the next array starts at
// 10 + 42 * 3 = 136.
const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"cancel", COMMAND_CANCEL, 0,
       [](Msg& m, int) { m.resize_body(44), m.rs(0, STATUS_SUCCESS, TYPE_NONE).u16(40, 0x1234); },
       [](Rec& r) { r.u32(0, STATUS_SUCCESS).u16(4, 0x1234); }},
      {"dismount", COMMAND_DISMOUNT, 0,
       [](Msg& m, int v) {
         // The label takes seven bytes, six characters and a terminator, so the drive id follows
         // at 47 without a gap. It ends at 51 and the body is padded to 52.
         m.resize_body(52), m.rs(0, STATUS_SUCCESS, TYPE_NONE).text(40, "VOL001").bytes(47, {acs(v), lsm(v), 1, 2});
       },
       [](Rec& r) {
         r.u32(0, STATUS_SUCCESS).vol(4, "VOL001").bytes(11, {-1, -1, 1, 2});
       }},
      {"mount", COMMAND_MOUNT, 0,
       [](Msg& m, int) {
         // This body stops at 51, right after the last drive byte, without the padding of the
         // dismount case. A length check that insisted on whole words would refuse it.
         m.resize_body(51), m.rs(0, STATUS_SUCCESS, TYPE_NONE).text(40, "VOL002").bytes(47, {0, 1, 2, 3});
       },
       [](Rec& r) {
         r.u32(0, STATUS_SUCCESS).vol(4, "VOL002").bytes(11, {0, 1, 2, 3});
       }},
      {"mount scratch", COMMAND_MOUNT_SCRATCH, 0,
       [](Msg& m, int v) {
         m.resize_body(56), m.rs(0, STATUS_SUCCESS, TYPE_NONE);
         // The pool wildcard is a 32-bit field, but version 2 writes it as 65535, which must be
         // widened to 0xFFFFFFFF. The drive id comes before the label here and after it in the
         // record, so the fields cannot be copied as one block.
         m.u32(40, v == 2 ? 65535 : 0xFFFFFFFF).bytes(44, {acs(v), lsm(v), 1, 2}).text(48, "SCR001");
       },
       [](Rec& r) {
         r.u32(0, STATUS_SUCCESS).vol(4, "SCR001").u32(12, 0xFFFFFFFF).bytes(16, {-1, -1, 1, 2});
       }},
      {"idle", COMMAND_IDLE, 0, [](Msg& m, int) { m.resize_body(40), m.rs(0, STATUS_SUCCESS, TYPE_NONE); },
       [](Rec& r) { r.u32(0, STATUS_SUCCESS); }},
      {"start", COMMAND_START, 0, [](Msg& m, int) { m.resize_body(40), m.rs(0, STATUS_SUCCESS, TYPE_NONE); },
       [](Rec& r) { r.u32(0, STATUS_SUCCESS); }},
      {"eject", COMMAND_EJECT, 0,
       [](Msg& m, int v) {
         // An entry is a label padded to 8 bytes and a 40-byte status, 48 in all. The second entry
         // therefore starts at 96 and its status at 104.
         m.resize_body(48 + 2 * 48), m.rs(0, STATUS_SUCCESS, TYPE_NONE);
         m.bytes(40, {acs(v), lsm(v), cap_any(v)}).u16(44, 2);
         // The CAP of each volume travels as the identifier inside that entry's status; the record
         // collects these ids in an array of their own at 10.
         m.text(48, "EJT001").rs(56, STATUS_CELL_FULL, TYPE_CAP, {1, 0, 2});
         m.text(96, "EJT002").rs(104, STATUS_SUCCESS, TYPE_CAP, {acs(v), lsm(v), cap_all(v)});
       },
       [](Rec& r) {
         // Unused slots must be zero through the whole 600-byte record: 42 CAP ids from 10 to 136,
         // 42 labels of seven bytes up to 430, then, aligned to 432, 42 statuses of four bytes up
         // to 600.
         r.zero(600).u32(0, STATUS_SUCCESS).bytes(4, {-1, -1, -1}).u16(8, 2);
         r.bytes(10, {1, 0, 2}).bytes(13, {-1, -1, -2});
         r.vol(136, "EJT001").vol(143, "EJT002").u32(432, STATUS_CELL_FULL).u32(436, STATUS_SUCCESS);
       }},
      {"enter", COMMAND_ENTER, INTERMEDIATE,
       [](Msg& m, int) {
         m.resize_body(48 + 48), m.rs(0, STATUS_SUCCESS, TYPE_NONE).bytes(40, {0, 0, 1}).u16(44, 1);
         m.text(48, "ENT001").rs(56, STATUS_DUPLICATE_LABEL, TYPE_VOLUME);
       },
       [](Rec& r) {
         // Labels run from 10 to 10 + 42 * 7 = 304, and the statuses after them end at 304 + 42 *
         // 4 = 472, the length that must be cleared.
         r.zero(472).u32(0, STATUS_SUCCESS).bytes(4, {0, 0, 1}).u16(8, 1).vol(10, "ENT001");
         r.u32(304, STATUS_DUPLICATE_LABEL);
       }},
      {"audit intermediate", COMMAND_AUDIT, INTERMEDIATE,
       [](Msg& m, int v) {
         m.resize_body(48 + 48), m.rs(0, STATUS_SUCCESS, TYPE_NONE).bytes(40, {acs(v), 0, 0}).u16(44, 1);
         // The label in the record comes from the entry itself. The identifier 'A' in the status
         // has no place in the expected record and must leave no trace there.
         m.text(48, "AUD001").rs(56, STATUS_VOLUME_FOUND, TYPE_VOLUME, {'A'});
       },
       [](Rec& r) {
         r.zero(472).u32(0, STATUS_SUCCESS).bytes(4, {-1, 0, 0}).u16(8, 1).vol(10, "AUD001");
         r.u32(304, STATUS_VOLUME_FOUND);
       }},
      {"audit acs", COMMAND_AUDIT, 0,
       [](Msg& m, int v) {
         // The type at 44 decides how the entries from 52 on are read and how the record is laid
         // out. An ACS id is one byte padded to four, which with its 40-byte status gives 44 bytes
         // per entry.
         m.resize_body(52 + 2 * 44), m.rs(0, STATUS_SUCCESS, TYPE_NONE).u32(44, TYPE_ACS).u16(48, 2);
         m.u8(52, 1).rs(56, STATUS_SUCCESS, TYPE_ACS, {1});
         m.u8(96, acs(v)).rs(100, STATUS_ACS_OFFLINE, TYPE_ACS, {acs(v)});
       },
       [](Rec& r) {
         // One byte per id puts the statuses at 6 + 42 = 48. Wider ids move them further in the
         // audit cases below.
         r.u32(0, STATUS_SUCCESS).u16(4, 2).bytes(6, {1, -1}).u32(48, STATUS_SUCCESS).u32(52, STATUS_ACS_OFFLINE);
       }},
      {"audit lsm", COMMAND_AUDIT, 0,
       [](Msg& m, int v) {
         m.resize_body(52 + 44), m.rs(0, STATUS_SUCCESS, TYPE_NONE).u32(44, TYPE_LSM).u16(48, 1);
         m.bytes(52, {0, lsm(v)}).rs(56, STATUS_SUCCESS, TYPE_LSM);
       },
       [](Rec& r) {
         // Two bytes per id end at 6 + 42 * 2 = 90, and alignment of the 32-bit statuses moves
         // them to 92.
         r.u32(0, STATUS_SUCCESS).u16(4, 1).bytes(6, {0, -1}).u32(92, STATUS_SUCCESS);
       }},
      {"audit panel", COMMAND_AUDIT, 0,
       [](Msg& m, int) {
         m.resize_body(52 + 44), m.rs(0, STATUS_SUCCESS, TYPE_NONE).u32(44, TYPE_PANEL).u16(48, 1);
         m.bytes(52, {0, 1, 9}).rs(56, STATUS_INVALID_PANEL, TYPE_PANEL);
       },
       [](Rec& r) {
         r.u32(0, STATUS_SUCCESS).u16(4, 1).bytes(6, {0, 1, 9}).u32(132, STATUS_INVALID_PANEL);
       }},
      {"audit subpanel", COMMAND_AUDIT, 0,
       [](Msg& m, int v) {
         // The seven id bytes are padded to eight, so the entry grows to 48 bytes and its status
         // sits at 60 instead of 56.
         m.resize_body(52 + 48), m.rs(0, STATUS_SUCCESS, TYPE_NONE).u32(44, TYPE_SUBPANEL).u16(48, 1);
         m.bytes(52, {acs(v), 1, 2, 3, 4, 5, 6}).rs(60, STATUS_SUCCESS, TYPE_SUBPANEL);
       },
       [](Rec& r) {
         r.u32(0, STATUS_SUCCESS).u16(4, 1).bytes(6, {-1, 1, 2, 3, 4, 5, 6}).u32(300, STATUS_SUCCESS);
       }},
      {"audit server", COMMAND_AUDIT, 0,
       [](Msg& m, int) {
         // The count says 3 but the body ends at 52 with no entries behind it. The expectation
         // sets nothing beyond the status, so the count must neither be stored nor lead to reading
         // past the end.
         m.resize_body(52), m.rs(0, STATUS_SUCCESS, TYPE_NONE).u32(44, TYPE_STORAGE_SERVER).u16(48, 3);
       },
       [](Rec& r) { r.u32(0, STATUS_SUCCESS); }},
      {"vary cap", COMMAND_VARY, 0,
       [](Msg& m, int v) {
         m.resize_body(52 + 3 * 44), m.rs(0, STATUS_SUCCESS, TYPE_NONE).u32(40, STATE_ONLINE).u32(44, TYPE_CAP);
         m.u16(48, 3);
         // Entry i starts at 52 + 44 * i with its status word four bytes on. For i = 2 that is the
         // id {0, 2, wildcard} at 140 and the value 62 at 144.
         for (int i = 0; i < 3; ++i) m.bytes(52 + 44 * i, {0, i, i == 2 ? cap_any(v) : i}).u32(56 + 44 * i, 60 + i);
       },
       [](Rec& r) {
         r.u32(0, STATUS_SUCCESS).u32(4, STATE_ONLINE).u16(8, 3).bytes(10, {0, 0, 0, 0, 1, 1, 0, 2, -1});
         r.u32(136, 60).u32(140, 61).u32(144, 62);
       }},
      {"vary lsm", COMMAND_VARY, 0,
       [](Msg& m, int) {
         m.resize_body(52 + 2 * 44), m.rs(0, STATUS_SUCCESS, TYPE_NONE).u32(40, STATE_OFFLINE).u32(44, TYPE_LSM);
         m.u16(48, 2).bytes(52, {0, 1}).u32(56, 70).bytes(96, {0, 2}).u32(100, 71);
       },
       [](Rec& r) {
         r.u32(0, STATUS_SUCCESS).u32(4, STATE_OFFLINE).u16(8, 2).bytes(10, {0, 1, 0, 2}).u32(96, 70).u32(100, 71);
       }},
      {"vary port", COMMAND_VARY, 0,
       [](Msg& m, int v) {
         m.resize_body(52 + 2 * 44), m.rs(0, STATUS_SUCCESS, TYPE_NONE).u32(40, STATE_ONLINE).u32(44, TYPE_PORT);
         // The 16 here is a port number, although the same value is the version 2 wildcard of an
         // LSM. It must stay 16 in every version while the ACS byte beside it is converted.
         m.u16(48, 2).bytes(52, {0, 1}).u32(56, 72).bytes(96, {acs(v), 16}).u32(100, 73);
       },
       [](Rec& r) {
         r.u32(0, STATUS_SUCCESS).u32(4, STATE_ONLINE).u16(8, 2).bytes(10, {0, 1, -1, 16}).u32(96, 72).u32(100, 73);
       }},
      {"vary drive", COMMAND_VARY, 0,
       [](Msg& m, int v) {
         m.resize_body(52 + 44), m.rs(0, STATUS_SUCCESS, TYPE_NONE).u32(40, STATE_DIAGNOSTIC).u32(44, TYPE_DRIVE);
         m.u16(48, 1).bytes(52, {acs(v), lsm(v), 1, 3}).u32(56, 74);
       },
       [](Rec& r) {
         // Four-byte drive ids end at 10 + 42 * 4 = 178, so the aligned status array starts at
         // 180.
         r.u32(0, STATUS_SUCCESS).u32(4, STATE_DIAGNOSTIC).u16(8, 1).bytes(10, {-1, -1, 1, 3}).u32(180, 74);
       }},
      {"vary acs", COMMAND_VARY, 0,
       [](Msg& m, int) {
         m.resize_body(52 + 44), m.rs(0, STATUS_SUCCESS, TYPE_NONE).u32(40, STATE_ONLINE).u32(44, TYPE_ACS);
         m.u16(48, 1).u8(52, 3).u32(56, 75);
       },
       [](Rec& r) { r.u32(0, STATUS_SUCCESS).u32(4, STATE_ONLINE).u16(8, 1).bytes(10, {3}).u32(52, 75); }},
      {"set scratch", COMMAND_SET_SCRATCH, 0,
       [](Msg& m, int v) {
         m.resize_body(48 + 48), m.rs(0, STATUS_SUCCESS, TYPE_NONE).u32(40, v == 2 ? 65535 : 0xFFFFFFFF).u16(44, 1);
         m.text(48, "SCR002").rs(56, STATUS_VOLUME_IN_USE, TYPE_VOLUME);
       },
       [](Rec& r) {
         r.u32(0, STATUS_SUCCESS).u32(4, 0xFFFFFFFF).u16(8, 1).vol(10, "SCR002").u32(304, STATUS_VOLUME_IN_USE);
       }},
      {"define pool", COMMAND_DEFINE_POOL, 0,
       [](Msg& m, int v) {
         m.resize_body(56 + 2 * 44), m.rs(0, STATUS_SUCCESS, TYPE_NONE).u32(40, 10).u32(44, 90).u32(48, 1).u16(52, 2);
         m.u32(56, 5).rs(60, STATUS_SUCCESS, TYPE_POOL, {0, 0, 0, 5});
         m.u32(100, v == 2 ? 65535 : 0xFFFFFFFF).rs(104, STATUS_POOL_NOT_FOUND, TYPE_POOL);
       },
       [](Rec& r) {
         // The count ends at 18 and the 32-bit pool ids are aligned to 20; 42 of them reach 188,
         // where the statuses begin.
         r.u32(0, STATUS_SUCCESS).u32(4, 10).u32(8, 90).u32(12, 1).u16(16, 2).u32(20, 5).u32(24, 0xFFFFFFFF);
         r.u32(188, STATUS_SUCCESS).u32(192, STATUS_POOL_NOT_FOUND);
       }},
      {"delete pool", COMMAND_DELETE_POOL, 0,
       [](Msg& m, int) {
         m.resize_body(44 + 44),
             m.rs(0, STATUS_SUCCESS, TYPE_NONE).u16(40, 1).u32(44, 3).rs(48, STATUS_POOL_NOT_EMPTY, TYPE_POOL);
       },
       [](Rec& r) { r.u32(0, STATUS_SUCCESS).u16(4, 1).u32(8, 3).u32(176, STATUS_POOL_NOT_EMPTY); }},
      {"set clean", COMMAND_SET_CLEAN, 0,
       [](Msg& m, int) {
         // Two 16-bit values share the word at 40, first 50 and then the count, so the entries
         // begin at 44 rather than 48.
         m.resize_body(44 + 48), m.rs(0, STATUS_SUCCESS, TYPE_NONE).u16(40, 50).u16(42, 1);
         m.text(44, "CLN001").rs(52, STATUS_SUCCESS, TYPE_VOLUME);
       },
       [](Rec& r) { r.u32(0, STATUS_SUCCESS).u16(4, 50).u16(6, 1).vol(8, "CLN001").u32(304, STATUS_SUCCESS); }},
      {"set cap", COMMAND_SET_CAP, 0,
       [](Msg& m, int v) {
         // The priority wildcard has a version 2 code of its own, 17, and must become -1 like the
         // other wildcards.
         m.resize_body(52 + 44), m.rs(0, STATUS_SUCCESS, TYPE_NONE).u8(40, v == 2 ? 17 : -1).u32(44, CAP_MODE_MANUAL);
         m.u16(48, 1).bytes(52, {acs(v), lsm(v), cap_any(v)}).u32(56, STATUS_CAP_IN_USE);
       },
       [](Rec& r) {
         r.u32(0, STATUS_SUCCESS).bytes(4, {-1}).u32(8, CAP_MODE_MANUAL).u16(12, 1).bytes(14, {-1, -1, -1});
         r.u32(140, STATUS_CAP_IN_USE);
       }},
      {"lock drives", COMMAND_LOCK, 0,
       [](Msg& m, int v) {
         m.put16p(76, 0x0507);  // the lock the server granted
         m.resize_body(48 + 2 * 44), m.rs(0, STATUS_SUCCESS, TYPE_NONE).u32(40, TYPE_DRIVE).u16(44, 2);
         // The identifier inside the status names a second drive, which the record keeps after the
         // entry's own drive and status. That makes 12 bytes per entry, so the entries start at 8
         // and 20.
         m.bytes(48, {0, 0, 1, 1}).rs(52, STATUS_SUCCESS, TYPE_DRIVE, {0, 0, 1, 1});
         m.bytes(92, {0, 0, 1, 2}).rs(96, STATUS_DEADLOCK, TYPE_DRIVE, {acs(v), lsm(v), 1, 3});
       },
       [](Rec& r) {
         r.u32(0, STATUS_SUCCESS).u16(4, 0x0507).u16(6, 2);
         r.bytes(8, {0, 0, 1, 1}).u32(12, STATUS_SUCCESS).bytes(16, {0, 0, 1, 1});
         r.bytes(20, {0, 0, 1, 2}).u32(24, STATUS_DEADLOCK).bytes(28, {-1, -1, 1, 3});
       }},
      {"lock volumes", COMMAND_LOCK, 0,
       [](Msg& m, int) {
         m.put16p(76, 0x0001);
         m.resize_body(48 + 2 * 48), m.rs(0, STATUS_SUCCESS, TYPE_NONE).u32(40, TYPE_VOLUME).u16(44, 2);
         m.text(48, "LCK001").rs(56, STATUS_SUCCESS, TYPE_VOLUME);
         m.text(96, "LCK002").rs(104, STATUS_DEADLOCK, TYPE_VOLUME).text(112, "HOLD01");
       },
       [](Rec& r) {
         r.u32(0, STATUS_SUCCESS).u16(4, 1).u16(6, 2);
         // A lock without a holder must still have the seven bytes of its second label cleared,
         // not left as they were. Each entry is 20 bytes long, which puts the next one at 28.
         r.vol(8, "LCK001").u32(16, STATUS_SUCCESS).bytes(20, {0, 0, 0, 0, 0, 0, 0});
         r.vol(28, "LCK002").u32(36, STATUS_DEADLOCK).vol(40, "HOLD01");
       }},
      {"lock of a cap type reads volumes", COMMAND_LOCK, 0,
       [](Msg& m, int) {
         // The type says CAP, yet the entries are built as 48-byte volume entries and must be read
         // as such. No lock id is put into the packet, so the record must show 0 at 4.
         m.resize_body(48 + 48), m.rs(0, STATUS_SUCCESS, TYPE_NONE).u32(40, TYPE_CAP).u16(44, 1);
         m.text(48, "LCK003").rs(56, STATUS_SUCCESS, TYPE_VOLUME);
       },
       [](Rec& r) {
         r.u32(0, STATUS_SUCCESS)
             .u16(4, 0)
             .u16(6, 1)
             .vol(8, "LCK003")
             .u32(16, STATUS_SUCCESS)
             .bytes(20, {0, 0, 0, 0, 0, 0, 0});
       }},
      {"unlock drives", COMMAND_UNLOCK, 0,
       [](Msg& m, int) {
         m.resize_body(48 + 44), m.rs(0, STATUS_SUCCESS, TYPE_NONE).u32(40, TYPE_DRIVE).u16(44, 1);
         // The identifier {9, 9, 9, 9} is there to be ignored: a reader that copied it, as for a
         // lock response, would put nines after the status.
         m.bytes(48, {0, 0, 1, 4}).rs(52, STATUS_SUCCESS, TYPE_DRIVE, {9, 9, 9, 9});
       },
       // The third field of each entry keeps what the buffer held.
       [](Rec& r) {
         r.u32(0, STATUS_SUCCESS).u16(4, 1).bytes(8, {0, 0, 1, 4}).u32(12, STATUS_SUCCESS);
       }},
      {"clear lock volumes", COMMAND_CLEAR_LOCK, 0,
       [](Msg& m, int) {
         m.resize_body(48 + 48), m.rs(0, STATUS_SUCCESS, TYPE_NONE).u32(40, TYPE_VOLUME).u16(44, 1);
         m.text(48, "CLR001").rs(56, STATUS_SUCCESS, TYPE_VOLUME, {'X'});
       },
       [](Rec& r) { r.u32(0, STATUS_SUCCESS).u16(4, 1).vol(8, "CLR001").u32(16, STATUS_SUCCESS); }},
      {"query lock drives", COMMAND_QUERY_LOCK, 0,
       [](Msg& m, int v) {
         m.resize_body(48 + 84), m.rs(0, STATUS_SUCCESS, TYPE_NONE).u32(40, TYPE_DRIVE).u16(44, 1);
         // Each field lies 40 bytes further on in the packet than in the record: the 300 goes from
         // 56 to 16 and the final status from 128 to 88.
         m.bytes(48, {acs(v), lsm(v), 1, 5}).u16(52, 7).u32(56, 300).u32(60, 2).text(64, "operator");
         m.u32(128, STATUS_SUCCESS);
       },
       [](Rec& r) {
         r.u32(0, STATUS_SUCCESS).u16(4, 1).zero(0).bytes(8, {-1, -1, 1, 5, 0, 7, 0, 0}).u32(16, 300).u32(20, 2);
         // The whole 64-byte name field is expected, so the bytes behind "operator" must be zero
         // as well.
         for (int i = 0; i < 64; ++i) r.b[24 + i] = 0;
         r.bytes(24, {'o', 'p', 'e', 'r', 'a', 't', 'o', 'r'}).u32(88, STATUS_SUCCESS);
       }},
      {"query lock volumes", COMMAND_QUERY_LOCK, 0,
       [](Msg& m, int) {
         m.resize_body(48 + 88), m.rs(0, STATUS_SUCCESS, TYPE_NONE).u32(40, TYPE_VOLUME).u16(44, 1);
         m.text(48, "QLK001").u16(56, 8).u32(60, 1).u32(64, 0).text(68, "u").u32(132, STATUS_VOLUME_IN_USE);
       },
       [](Rec& r) {
         r.u32(0, STATUS_SUCCESS).u16(4, 1);
         // Zeroing the full 88-byte entry first covers the padding and the field at 24 that is
         // sent as 0; the next line then names just the values that differ from zero.
         for (int i = 0; i < 88; ++i) r.b[8 + i] = 0;
         r.vol(8, "QLK001").u16(16, 8).u32(20, 1).bytes(28, {'u'}).u32(92, STATUS_VOLUME_IN_USE);
       }},
      {"query drives", COMMAND_QUERY, 0,
       [](Msg& m, int v) {
         m.resize_body(48 + 3 * 20), m.rs(0, STATUS_SUCCESS, TYPE_NONE).u32(40, TYPE_DRIVE).u16(44, 3);
         for (int i = 0; i < 3; ++i) {
           int e = 48 + 20 * i;
           m.bytes(e, {i == 1 ? acs(v) : 0, 0, 1, i});
           // Version 4 puts the label before the state, older versions the state before the label.
           // The record keeps the version 4 order, so older entries have to be rearranged even
           // though both forms are 20 bytes long.
           if (v == 4) {
             m.text(e + 4, "DRV00A").u32(e + 12, STATE_ONLINE);
           } else {
             m.u32(e + 4, STATE_ONLINE).text(e + 8, "DRV00A");
           }
           m.u32(e + 16, STATUS_DRIVE_IN_USE);
         }
       },
       [](Rec& r) {
         r.u32(0, STATUS_SUCCESS).u16(4, 3);
         for (int i = 0; i < 3; ++i) {
           size_t e = 8 + 20 * i;
           r.bytes(e, {i == 1 ? -1 : 0, 0, 1, i}).vol(e + 4, "DRV00A").bytes(e + 11, {0});
           r.u32(e + 12, STATE_ONLINE).u32(e + 16, STATUS_DRIVE_IN_USE);
         }
       }},
      {"query server", COMMAND_QUERY, 0,
       [](Msg& m, int v) {
         // The server data takes 28 bytes. Version 4 starts it at 44, giving 72; older versions
         // put a count at 44 and start the data at 48, giving 76.
         m.resize_body(v == 4 ? 72 : 76), m.rs(0, STATUS_SUCCESS, TYPE_NONE).u32(40, TYPE_STORAGE_SERVER);
         int e = v == 4 ? 44 : 48;
         if (v != 4) m.u16(44, 1);
         m.u32(e, STATE_RUN).u32(e + 4, 500).u16(e + 8, 1).u16(e + 26, 2);
       },
       [](Rec& r) {
         // The count must be 1 in every version, although a version 4 packet carries none and the
         // reader has to supply it.
         r.u32(0, STATUS_SUCCESS).u16(4, 1);
         for (int i = 0; i < 28; ++i) r.b[8 + i] = 0;
         r.u32(8, STATE_RUN).u32(12, 500).u16(16, 1).u16(34, 2);
       }},
  };
  return table;
}

}  // namespace

// Runs each case once per version: build the packet, deliver it, read it with acs_response and
// compare the buffer byte by byte. A failed ASSERT ends the whole table, while a wrong byte is
// reported and the remaining cases still run.
TEST(ResponseUnpack, EveryCommandInVersions2To4) {
  LogCapture log;
  SEQ_NO seq = 0;
  // Starts at a value other than the expected 0, so the first response shows that the call really
  // stores the request id.
  REQ_ID req = 99;
  ACS_RESPONSE_TYPE type = RT_FIRST;
  for (const Case& c : cases()) {
    for (int version : {4, 3, 2}) {
      SCOPED_TRACE(std::string(c.name) + ", version " + std::to_string(version));
      Msg m(c.command, EXTENDED | c.options, version, 0);
      c.build(m, version);
      Rec expected;
      c.expect(expected);
      // A fill of 0xEE rather than zero makes both mistakes visible: a field that should have been
      // cleared but was not, and a write to bytes that should have been left alone.
      Bytes buffer(4096, 0xEE);
      ASSERT_TRUE(deliver(m.wire()));
      ASSERT_EQ(acs_response(5, &seq, &req, &type, buffer.data()), STATUS_SUCCESS) << log.all();
      EXPECT_EQ(type, c.options & INTERMEDIATE ? RT_INTERMEDIATE : RT_FINAL);
      EXPECT_EQ(seq, 0x0102);
      EXPECT_EQ(req, 0);
      for (size_t i = 0; i < buffer.size(); ++i) {
        if (buffer[i] != expected.b[i]) {
          ADD_FAILURE() << "record byte " << i << " is " << int(buffer[i]) << ", expected " << int(expected.b[i]);
          // The first differing byte is enough; going on would report a shifted field many times
          // over.
          break;
        }
      }
    }
  }
  // Reading well-formed responses must log nothing, checked once over all cases and versions.
  EXPECT_EQ(log.all(), "");
}
