// Golden packets: every request function's packet as it arrives at the
// gateway, in packet version 4 and, where the conversion changes anything,
// in versions 3 and 2. Each case lists the header fields it sets and every
// non-zero body field at its body offset; all other bytes must be zero.
#include <functional>

#include "request_fixture.h"

namespace req_test {
namespace {

// The numbers differ within each identifier, so a swapped field shows up as a wrong byte. None of
// them is a wildcard, which is why kCap and kDrv also serve in version 2 cases where the same
// bytes must come out unchanged.
const CAPID kCap = cap(1, 2, 3);
const DRIVEID kDrv = drive(0, 1, 2, 3);
// kDrv begins with ACS 0, which looks the same as a byte nobody filled in. The second drive has no
// zero in it, so it also proves that the ACS number is written and that the list advances by four
// bytes.
const DRIVEID kDrv2 = drive(4, 5, 6, 7);
const VOLID kVol = vol("VOL001");
const VOLID kVol2 = vol("VOL002");
const VOLRANGE kRange = range("A00000", "A00099");
const VOLRANGE kRange2 = range("B00000", "B00009");
// The value initialisation clears the whole label, and the copy then puts in four characters
// without a terminator. The rest of the label must stay zero, because the expected header is built
// from "abcd" and is compared byte by byte.
const USERID kLockUser = [] {
  USERID u{};
  std::memcpy(u.user_label, "abcd", 4);
  return u;
}();

// The packet form of the constants above, written out by hand rather than copied from the
// structures, so that a change in a structure's layout makes the comparison fail. CAP_B belongs to
// kCap, DRV_B to kDrv and DRV2_B to kDrv2.
const Bytes CAP_B = {0x01, 0x02, 0x03};
const Bytes DRV_B = {0x00, 0x01, 0x02, 0x03};
const Bytes DRV2_B = {0x04, 0x05, 0x06, 0x07};
// A range is two labels of seven bytes, six characters and a NUL each, so one range takes 14 bytes
// in a list.
const Bytes RANGE_B = cat({label("A00000"), label("A00099")});
const Bytes RANGE2_B = cat({label("B00000"), label("B00009")});

// One row of the table: a request to make and the packet it must produce. The test sets the
// version, runs the call, then builds the expected bytes from size, hdr and body and compares them
// with what the gateway received.
struct Golden {
  const char* name;
  // With nullptr the test does not touch the variable, so such a row relies on it being unset when
  // the test body starts.
  const char* version;  // TOLMA_PACKET_VERSION, or nullptr for unset
  // Kept as a callable because the request must not run while the table is being built, but inside
  // the test, after the version has been set.
  std::function<STATUS()> call;
  // The whole packet, with its 224 bytes of headers. In version 4 it does not depend on the number
  // of entries: a query has 224 + 6 + 42 * 7 = 524 bytes whether it lists three ACSs or none.
  size_t size;
  // The braces fill it in this order: the request's first argument, command, message options,
  // second set of options, lock id, version, user label. Fields left out at the end take their
  // defaults, so a row that needs a late one, such as the label of a lock, must spell out those
  // before it.
  Hdr hdr;
  // Offsets count from the first byte behind the 224 bytes of headers. A field that is missing
  // here is expected to be zero, so a row with an empty list still checks its body.
  std::vector<Field> body;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Golden. Without it a failing case would be shown as a dump of the structure's bytes.
void PrintTo(const Golden& g, std::ostream* os) { *os << g.name; }

// Builds the table on the first call and returns the same vector afterwards. To add a case, give
// it a name no other row has, because the names become test names. Identifiers that a row does not
// share with others are made inside its lambda; they need to live only until the request function
// returns.
const std::vector<Golden>& golden_cases() {
  static const std::vector<Golden> cases = {
      // ---- version 4 ----
      {"audit_acs", nullptr,
       [] {
         // One byte per ACS puts 5 and 6 at body offsets 10 and 11. The size leaves room for 42
         // entries of the widest kind, seven bytes: 224 + 10 + 294 = 528.
         ACS a[] = {5, 6};
         return acs_audit_acs(1, a, &kCap, 2);
       },
       528, {1, COMMAND_AUDIT},
       {{0, CAP_B},          // cap_id
        {4, be32(TYPE_ACS)},  // type
        {8, be16(2)},         // count
        {10, {5, 6}}}},       // acs_id list
      {"audit_lsm", nullptr,
       [] {
         // Entries are packed without padding: the second LSM starts at body offset 12, directly
         // behind the two bytes of the first.
         LSMID l[] = {lsm(1, 2), lsm(3, 4)};
         return acs_audit_lsm(2, l, &kCap, 2);
       },
       528, {2, COMMAND_AUDIT},
       {{0, CAP_B}, {4, be32(TYPE_LSM)}, {8, be16(2)}, {10, {1, 2, 3, 4}}}},
      {"audit_panel", nullptr,
       [] {
         PANELID p[] = {panel(1, 2, 3)};
         return acs_audit_panel(3, p, &kCap, 1);
       },
       528, {3, COMMAND_AUDIT},
       {{0, CAP_B}, {4, be32(TYPE_PANEL)}, {8, be16(1)}, {10, {1, 2, 3}}}},
      {"audit_subpanel", nullptr,
       [] {
         // The panel fills the first three bytes of the entry and the four numbers after it the
         // rest. Seven different values pin the order of the fields.
         SUBPANELID s[] = {{panel(1, 2, 3), 4, 5, 6, 7}};
         return acs_audit_subpanel(4, s, &kCap, 1);
       },
       528, {4, COMMAND_AUDIT},
       {{0, CAP_B}, {4, be32(TYPE_SUBPANEL)}, {8, be16(1)}, {10, {1, 2, 3, 4, 5, 6, 7}}}},
      {"audit_server", nullptr, [] { return acs_audit_server(5, &kCap); }, 528, {5, COMMAND_AUDIT},
       {{0, CAP_B}, {4, be32(TYPE_STORAGE_SERVER)}}},  // count 0
      {"cancel", nullptr, [] { return acs_cancel(6, 0x1234); }, 228, {6, COMMAND_CANCEL},
       {{0, {0x12, 0x34}}}},  // message_id
      {"clear_lock_drive", nullptr,
       [] {
         // This body has neither a CAP nor a state in front of the type, so the count is at 4 and
         // the list at 6. The second drive therefore starts at 10.
         DRIVEID d[] = {kDrv, kDrv2};
         return acs_clear_lock_drive(7, d, 2);
       },
       524, {7, COMMAND_CLEAR_LOCK},
       {{0, be32(TYPE_DRIVE)}, {4, be16(2)}, {6, cat({DRV_B, DRV2_B})}}},
      {"clear_lock_volume", nullptr, [] { return acs_clear_lock_volume(8, &kVol, 1); }, 524,
       {8, COMMAND_CLEAR_LOCK}, {{0, be32(TYPE_VOLUME)}, {4, be16(1)}, {6, label("VOL001")}}},
      {"define_pool", nullptr,
       [] {
         // In version 4 a pool of -1 travels as four bytes of 0xFF; compare v2_define_pool, where
         // it becomes 0xFFFF. The two bytes between the count at 12 and the list at 16 are padding
         // and must be zero. The size is 224 + 16 + 42 * 4 = 408.
         POOLID p[] = {pool(5), pool(-1)};
         return acs_define_pool(9, 10, 20, 0x30, p, 2);
       },
       408, {9, COMMAND_DEFINE_POOL},
       {{0, be32(10)},                            // low_water_mark
        {4, be32(20)},                            // high_water_mark
        {8, be32(0x30)},                          // pool_attributes
        {12, be16(2)},                            // count
        {16, cat({be32(5), be32(0xFFFFFFFF)})}}},  // pool_id list
      {"delete_pool", nullptr,
       [] {
         // The count comes first here, then two bytes of padding, then the pools from offset 4.
         // The empty variant below has the same 396 bytes, 224 + 4 + 42 * 4.
         POOLID p[] = {pool(7)};
         return acs_delete_pool(10, p, 1);
       },
       396, {10, COMMAND_DELETE_POOL}, {{0, be16(1)}, {4, be32(7)}}},
      {"delete_pool_empty", nullptr, [] { return acs_delete_pool(10, nullptr, 0); }, 396,
       {10, COMMAND_DELETE_POOL}, {}},
      {"dismount_force", nullptr, [] { return acs_dismount(11, 5, kVol, kDrv, 1); }, 236,
       {11, COMMAND_DISMOUNT, 0x81, 0, 5}, {{0, label("VOL001")}, {7, DRV_B}}},
      {"dismount", nullptr, [] { return acs_dismount(11, 0, kVol, kDrv, 0); }, 236, {11, COMMAND_DISMOUNT},
       {{0, label("VOL001")}, {7, DRV_B}}},
      {"eject", nullptr,
       [] {
         // The lock id, 6, goes into the header and not into the body. The second label starts at
         // 6 + 7 = 13, an odd offset, since labels are not aligned.
         VOLID v[] = {kVol, kVol2};
         return acs_eject(12, 6, &kCap, 2, v);
       },
       524, {12, COMMAND_EJECT, EXTENDED, 0, 6},
       {{0, CAP_B}, {4, be16(2)}, {6, cat({label("VOL001"), label("VOL002")})}}},
      {"enter_continuous", nullptr, [] { return acs_enter(13, &kCap, 1); }, 228,
       {13, COMMAND_ENTER, EXTENDED, CONTINUOUS}, {{0, CAP_B}}},
      {"enter", nullptr, [] { return acs_enter(13, &kCap, 0); }, 228, {13, COMMAND_ENTER}, {{0, CAP_B}}},
      {"idle_force", nullptr, [] { return acs_idle(14, 1); }, 224, {14, COMMAND_IDLE, 0x81}, {}},
      {"idle", nullptr, [] { return acs_idle(14, 0); }, 224, {14, COMMAND_IDLE}, {}},
      {"lock_drive_wait", nullptr, [] { return acs_lock_drive(15, 7, &kLockUser, &kDrv, 1, 1); }, 524,
       {15, COMMAND_LOCK, EXTENDED, WAIT, 7, VERSION4, "abcd"},
       {{0, be32(TYPE_DRIVE)}, {4, be16(1)}, {6, DRV_B}}},
      {"lock_volume", nullptr, [] { return acs_lock_volume(16, 8, &kLockUser, &kVol, 0, 1); }, 524,
       {16, COMMAND_LOCK, EXTENDED, 0, 8, VERSION4, "abcd"},
       {{0, be32(TYPE_VOLUME)}, {4, be16(1)}, {6, label("VOL001")}}},
      {"mount_readonly_bypass", nullptr, [] { return acs_mount(17, 9, kVol, kDrv, 1, 1); }, 404,
       {17, COMMAND_MOUNT, 0x98, 0, 9},
       {{0, label("VOL001")}, {8, be16(1)}, {10, DRV_B}}},
      {"mount_readonly", nullptr, [] { return acs_mount(17, 0, kVol, kDrv, 1, 0); }, 404,
       {17, COMMAND_MOUNT, 0x88}, {{0, label("VOL001")}, {8, be16(1)}, {10, DRV_B}}},
      {"mount_scratch", nullptr, [] { return acs_mount_scratch(18, 10, 3, kDrv, 2); }, 400,
       {18, COMMAND_MOUNT_SCRATCH, EXTENDED, 0, 10},
       {{0, be32(3)},      // pool_id
        {4, {2}},          // media_type
        {6, be16(1)},      // count
        {8, DRV_B}}},      // drive_id[0]
      {"query_acs", nullptr,
       [] {
         ACS a[] = {1, 2, 3};
         return acs_query_acs(19, a, 3);
       },
       524, {19, COMMAND_QUERY}, {{0, be32(TYPE_ACS)}, {4, be16(3)}, {6, {1, 2, 3}}}},
      {"query_cap", nullptr, [] { return acs_query_cap(20, &kCap, 1); }, 524, {20, COMMAND_QUERY},
       {{0, be32(TYPE_CAP)}, {4, be16(1)}, {6, CAP_B}}},
      {"query_clean", nullptr, [] { return acs_query_clean(21, &kVol, 1); }, 524, {21, COMMAND_QUERY},
       {{0, be32(TYPE_CLEAN)}, {4, be16(1)}, {6, label("VOL001")}}},
      {"query_drive", nullptr, [] { return acs_query_drive(22, &kDrv, 1); }, 524, {22, COMMAND_QUERY},
       {{0, be32(TYPE_DRIVE)}, {4, be16(1)}, {6, DRV_B}}},
      {"query_lock_drive_listed", nullptr, [] { return acs_query_lock_drive(23, &kDrv, 5, 1); }, 524,
       {23, COMMAND_QUERY_LOCK},  // lock id 0 with a list
       {{0, be32(TYPE_DRIVE)}, {4, be16(1)}, {6, DRV_B}}},
      {"query_lock_drive_all", nullptr, [] { return acs_query_lock_drive(23, nullptr, 5, 0); }, 524,
       {23, COMMAND_QUERY_LOCK, EXTENDED, 0, 5}, {{0, be32(TYPE_DRIVE)}}},
      {"query_lock_volume_listed", nullptr, [] { return acs_query_lock_volume(24, &kVol, 6, 1); }, 524,
       {24, COMMAND_QUERY_LOCK}, {{0, be32(TYPE_VOLUME)}, {4, be16(1)}, {6, label("VOL001")}}},
      {"query_lock_volume_all", nullptr, [] { return acs_query_lock_volume(24, nullptr, 6, 0); }, 524,
       {24, COMMAND_QUERY_LOCK, EXTENDED, 0, 6}, {{0, be32(TYPE_VOLUME)}}},
      {"query_lsm", nullptr,
       [] {
         LSMID l = lsm(1, 2);
         return acs_query_lsm(25, &l, 1);
       },
       524, {25, COMMAND_QUERY}, {{0, be32(TYPE_LSM)}, {4, be16(1)}, {6, {1, 2}}}},
      {"query_mm_info", nullptr, [] { return acs_query_mm_info(26); }, 524, {26, COMMAND_QUERY},
       {{0, be32(TYPE_MIXED_MEDIA_INFO)}}},
      {"query_mount", nullptr, [] { return acs_query_mount(27, &kVol, 1); }, 524, {27, COMMAND_QUERY},
       {{0, be32(TYPE_MOUNT)}, {4, be16(1)}, {6, label("VOL001")}}},
      {"query_mount_scratch", nullptr,
       [] {
         // Unlike the other queries this one has a media type at 4, which moves the count to 6 and
         // the list to 8. The media type -1 is the byte 0xFF.
         POOLID p[] = {pool(1), pool(2)};
         return acs_query_mount_scratch(28, p, 2, -1);
       },
       524, {28, COMMAND_QUERY},
       {{0, be32(TYPE_MOUNT_SCRATCH)},
        {4, {0xFF, 0x00, 0x00, 0x02}},         // media_type, padding, count
        {8, cat({be32(1), be32(2)})}}},        // pool_id list
      {"query_pool", nullptr,
       [] {
         // The four bytes at offset 4 are the count, 2, and two bytes of padding that bring the
         // four-byte pool numbers to offset 8.
         POOLID p[] = {pool(1), pool(2)};
         return acs_query_pool(29, p, 2);
       },
       524, {29, COMMAND_QUERY},
       {{0, be32(TYPE_POOL)}, {4, {0x00, 0x02, 0x00, 0x00}}, {8, cat({be32(1), be32(2)})}}},
      {"query_port", nullptr,
       [] {
         PORTID p = port(1, 2);
         return acs_query_port(30, &p, 1);
       },
       524, {30, COMMAND_QUERY}, {{0, be32(TYPE_PORT)}, {4, be16(1)}, {6, {1, 2}}}},
      {"query_request", nullptr,
       [] {
         // Two-byte values go out with the high byte first, so 0x0102 and 0x0304 must arrive as 1,
         // 2, 3, 4. Equal halves would hide a wrong byte order.
         REQ_ID r[] = {0x0102, 0x0304};
         return acs_query_request(31, r, 2);
       },
       524, {31, COMMAND_QUERY}, {{0, be32(TYPE_KOSAN_REQUEST)}, {4, be16(2)}, {6, {1, 2, 3, 4}}}},
      {"query_scratch", nullptr,
       [] {
         POOLID p = pool(9);
         return acs_query_scratch(32, &p, 1);
       },
       524, {32, COMMAND_QUERY}, {{0, be32(TYPE_SCRATCH)}, {4, be16(1)}, {8, be32(9)}}},
      {"query_server", nullptr, [] { return acs_query_server(33); }, 524, {33, COMMAND_QUERY},
       {{0, be32(TYPE_STORAGE_SERVER)}}},
      {"query_volume", nullptr, [] { return acs_query_volume(34, &kVol, 1); }, 524, {34, COMMAND_QUERY},
       {{0, be32(TYPE_VOLUME)}, {4, be16(1)}, {6, label("VOL001")}}},
      {"set_cap", nullptr, [] { return acs_set_cap(35, 5, CAP_MODE_MANUAL, &kCap, 1); }, 360,
       {35, COMMAND_SET_CAP},
       {{0, {5}},                     // cap_priority
        {4, be32(CAP_MODE_MANUAL)},   // cap_mode
        {8, be16(1)},                 // count
        {10, CAP_B}}},                // cap_id list
      {"set_clean_off", nullptr, [] { return acs_set_clean(36, 11, 100, &kRange, 0, 1); }, 816,
       {36, COMMAND_SET_CLEAN, EXTENDED, RESET, 11}, {{0, be16(100)}, {2, be16(1)}, {4, RANGE_B}}},
      {"set_clean_on", nullptr, [] { return acs_set_clean(36, 11, 100, &kRange, 1, 1); }, 816,
       {36, COMMAND_SET_CLEAN, EXTENDED, 0, 11}, {{0, be16(100)}, {2, be16(1)}, {4, RANGE_B}}},
      {"set_scratch_off", nullptr, [] { return acs_set_scratch(37, 12, 4, &kRange, 0, 1); }, 820,
       {37, COMMAND_SET_SCRATCH, EXTENDED, RESET, 12}, {{0, be32(4)}, {4, be16(1)}, {6, RANGE_B}}},
      {"set_scratch_on", nullptr, [] { return acs_set_scratch(37, 12, 4, &kRange, 1, 1); }, 820,
       {37, COMMAND_SET_SCRATCH, EXTENDED, 0, 12}, {{0, be32(4)}, {4, be16(1)}, {6, RANGE_B}}},
      {"start", nullptr, [] { return acs_start(38); }, 224, {38, COMMAND_START}, {}},
      {"unlock_drive", nullptr, [] { return acs_unlock_drive(39, 13, &kDrv, 1); }, 524,
       {39, COMMAND_UNLOCK, EXTENDED, 0, 13}, {{0, be32(TYPE_DRIVE)}, {4, be16(1)}, {6, DRV_B}}},
      {"unlock_volume", nullptr, [] { return acs_unlock_volume(40, 14, &kVol, 1); }, 524,
       {40, COMMAND_UNLOCK, EXTENDED, 0, 14}, {{0, be32(TYPE_VOLUME)}, {4, be16(1)}, {6, label("VOL001")}}},
      {"vary_acs_force", nullptr,
       [] {
         // The last two arguments are force and count. Force shows up as option byte 0x81 in place
         // of plain EXTENDED; v2_vary_acs passes 0 there and expects no such bit.
         ACS a = 1;
         return acs_vary_acs(41, &a, STATE_OFFLINE, 1, 1);
       },
       404, {41, COMMAND_VARY, 0x81},
       {{0, be32(STATE_OFFLINE)}, {4, be32(TYPE_ACS)}, {8, be16(1)}, {10, {1}}}},
      {"vary_cap", nullptr, [] { return acs_vary_cap(42, &kCap, STATE_ONLINE, 1); }, 404, {42, COMMAND_VARY},
       {{0, be32(STATE_ONLINE)}, {4, be32(TYPE_CAP)}, {8, be16(1)}, {10, CAP_B}}},
      {"vary_drive", nullptr, [] { return acs_vary_drive(43, 15, &kDrv, STATE_ONLINE, 1); }, 404,
       {43, COMMAND_VARY, EXTENDED, 0, 15},
       {{0, be32(STATE_ONLINE)}, {4, be32(TYPE_DRIVE)}, {8, be16(1)}, {10, DRV_B}}},
      {"vary_lsm", nullptr,
       [] {
         LSMID l = lsm(1, 2);
         return acs_vary_lsm(44, &l, STATE_DIAGNOSTIC, 0, 1);
       },
       404, {44, COMMAND_VARY},
       {{0, be32(STATE_DIAGNOSTIC)}, {4, be32(TYPE_LSM)}, {8, be16(1)}, {10, {1, 2}}}},
      {"vary_port", nullptr,
       [] {
         PORTID p = port(1, 2);
         return acs_vary_port(45, &p, STATE_ONLINE, 1);
       },
       404, {45, COMMAND_VARY},
       {{0, be32(STATE_ONLINE)}, {4, be32(TYPE_PORT)}, {8, be16(1)}, {10, {1, 2}}}},
      {"venter", nullptr,
       [] {
         // The command is the one of a plain enter. VIRTUAL in the second set of options marks the
         // difference, and the body grows by a count and a volume list, from 228 bytes in all to
         // 524.
         VOLID v[] = {kVol, kVol2};
         return acs_venter(46, &kCap, 2, v);
       },
       524, {46, COMMAND_ENTER, EXTENDED, VIRTUAL},
       {{0, CAP_B}, {4, be16(2)}, {6, cat({label("VOL001"), label("VOL002")})}}},
      {"xeject", nullptr,
       [] {
         // Shares its command with acs_eject; RANGE in the second set of options goes with a list
         // of ranges in place of volumes. The second range starts at 6 + 14 = 20.
         VOLRANGE r[] = {kRange, kRange2};
         return acs_xeject(47, 16, &kCap, r, 2);
       },
       820, {47, COMMAND_EJECT, EXTENDED, RANGE, 16},
       {{0, CAP_B}, {4, be16(2)}, {6, cat({RANGE_B, RANGE2_B})}}},

      // ---- version 3: query and scratch mount change layout, BYPASS goes ----
      {"v3_query_drive", "3",
       [] {
         // Version 3 moves the list from offset 6 to 8 and cuts the packet behind the last entry
         // in use: 224 + 8 + 2 * 4 = 240 bytes instead of 524.
         DRIVEID d[] = {kDrv, kDrv2};
         return acs_query_drive(50, d, 2);
       },
       240, {50, COMMAND_QUERY, EXTENDED, 0, 0, VERSION3},
       {{0, be32(TYPE_DRIVE)}, {4, be16(2)}, {8, cat({DRV_B, DRV2_B})}}},  // 6-7 padding
      {"v3_query_acs", "3",
       [] {
         // Three entries of one byte give 224 + 8 + 3 = 235, so the cut packet is not rounded up
         // to an even size.
         ACS a[] = {1, 2, 3};
         return acs_query_acs(51, a, 3);
       },
       235, {51, COMMAND_QUERY, EXTENDED, 0, 0, VERSION3},
       {{0, be32(TYPE_ACS)}, {4, be16(3)}, {8, {1, 2, 3}}}},
      {"v3_query_request", "3",
       [] {
         REQ_ID r = 0x0A0B;
         return acs_query_request(52, &r, 1);
       },
       234, {52, COMMAND_QUERY, EXTENDED, 0, 0, VERSION3},
       {{0, be32(TYPE_KOSAN_REQUEST)}, {4, be16(1)}, {8, {0x0A, 0x0B}}}},
      {"v3_query_pool", "3",
       [] {
         // The pool list is at offset 8 in both versions, so here the conversion shows in the
         // shorter packet and the version number alone.
         POOLID p[] = {pool(1), pool(2)};
         return acs_query_pool(53, p, 2);
       },
       240, {53, COMMAND_QUERY, EXTENDED, 0, 0, VERSION3},
       {{0, be32(TYPE_POOL)}, {4, be16(2)}, {8, cat({be32(1), be32(2)})}}},
      {"v3_query_mount_scratch", "3",
       [] {
         // The count moves from offset 6 to 4, where the media type was. The media type has to be
         // one that version 3 can do without, such as 0 or -1; with another, such as 5, the
         // conversion refuses the query.
         POOLID p[] = {pool(1), pool(2)};
         return acs_query_mount_scratch(54, p, 2, 0);
       },
       240, {54, COMMAND_QUERY, EXTENDED, 0, 0, VERSION3},
       {{0, be32(TYPE_MOUNT_SCRATCH)}, {4, be16(2)}, {8, cat({be32(1), be32(2)})}}},  // no media type
      {"v3_query_server", "3", [] { return acs_query_server(55); }, 524,
       {55, COMMAND_QUERY, EXTENDED, 0, 0, VERSION3}, {{0, be32(TYPE_STORAGE_SERVER)}}},
      {"v3_query_no_entries", "3", [] { return acs_query_volume(56, nullptr, 0); }, 232,
       {56, COMMAND_QUERY, EXTENDED, 0, 0, VERSION3}, {{0, be32(TYPE_VOLUME)}}},
      {"v3_mount_scratch", "3", [] { return acs_mount_scratch(57, 3, 9, kDrv, -1); }, 234,
       {57, COMMAND_MOUNT_SCRATCH, EXTENDED, 0, 3, VERSION3},
       {{0, be32(9)}, {4, be16(1)}, {6, DRV_B}}},
      {"v3_mount_drops_bypass", "3", [] { return acs_mount(58, 0, kVol, kDrv, 1, 1); }, 404,
       {58, COMMAND_MOUNT, 0x88, 0, 0, VERSION3}, {{0, label("VOL001")}, {8, be16(1)}, {10, DRV_B}}},
      {"v3_set_clean_same_body", "3", [] { return acs_set_clean(59, 1, 7, &kRange, 0, 1); }, 816,
       {59, COMMAND_SET_CLEAN, EXTENDED, RESET, 1, VERSION3}, {{0, be16(7)}, {2, be16(1)}, {4, RANGE_B}}},

      // ---- version 2: version 3 layouts, wildcards coded ----
      {"v2_audit_lsm", "2",
       [] {
         // The first entry has both wildcards and the second none, which shows that ordinary
         // numbers pass through unchanged.
         LSMID l[] = {lsm(-1, -1), lsm(2, 3)};
         CAPID c = cap(-1, -1, -2);
         return acs_audit_lsm(60, l, &c, 2);
       },
       528, {60, COMMAND_AUDIT, EXTENDED, 0, 0, VERSION2},
       {{0, {0x7F, 0x10, 0x04}},  // ACS 127, LSM 16, CAP -2 becomes 4
        {4, be32(TYPE_LSM)},
        {8, be16(2)},
        {10, {0x7F, 0x10, 2, 3}}}},
      {"v2_audit_subpanel", "2",
       [] {
         // Every number is -1, yet just the ACS and LSM bytes are recoded. A conversion that
         // replaced each 0xFF would fail on the last five bytes.
         SUBPANELID s[] = {{panel(-1, -1, -1), -1, -1, -1, -1}};
         CAPID c = cap(0, 0, -1);
         return acs_audit_subpanel(61, s, &c, 1);
       },
       528, {61, COMMAND_AUDIT, EXTENDED, 0, 0, VERSION2},
       {{0, {0, 0, 3}},  // CAP -1 becomes 3
        {4, be32(TYPE_SUBPANEL)},
        {8, be16(1)},
        {10, {0x7F, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}}},  // panel, rows, columns unchanged
      {"v2_set_cap", "2",
       [] {
         // Wildcards are coded field by field: LSM 1 stays as it is between a recoded ACS and a
         // recoded CAP.
         CAPID c = cap(-1, 1, -1);
         // The priority is coded as well: SAME_PRIORITY is expected as 17 in the first body byte.
         return acs_set_cap(62, SAME_PRIORITY, CAP_MODE_AUTOMATIC, &c, 1);
       },
       360, {62, COMMAND_SET_CAP, EXTENDED, 0, 0, VERSION2},
       {{0, {17}}, {4, be32(CAP_MODE_AUTOMATIC)}, {8, be16(1)}, {10, {0x7F, 1, 3}}}},
      {"v2_define_pool", "2",
       [] {
         // The pool number keeps its four bytes and -1 becomes 0x0000FFFF, so neither the list
         // offsets nor the size differ from version 4.
         POOLID p[] = {pool(-1), pool(3)};
         return acs_define_pool(63, 1, 2, 0, p, 2);
       },
       408, {63, COMMAND_DEFINE_POOL, EXTENDED, 0, 0, VERSION2},
       {{0, be32(1)}, {4, be32(2)}, {12, be16(2)}, {16, cat({be32(0xFFFF), be32(3)})}}},
      {"v2_delete_pool", "2",
       [] {
         POOLID p = pool(-1);
         return acs_delete_pool(64, &p, 1);
       },
       396, {64, COMMAND_DELETE_POOL, EXTENDED, 0, 0, VERSION2}, {{0, be16(1)}, {4, be32(0xFFFF)}}},
      {"v2_set_scratch", "2", [] { return acs_set_scratch(65, 2, -1, &kRange, 1, 1); }, 820,
       {65, COMMAND_SET_SCRATCH, EXTENDED, 0, 2, VERSION2}, {{0, be32(0xFFFF)}, {4, be16(1)}, {6, RANGE_B}}},
      {"v2_mount_scratch", "2", [] { return acs_mount_scratch(66, 0, -1, drive(-1, -1, 2, 3), -1); }, 234,
       {66, COMMAND_MOUNT_SCRATCH, EXTENDED, 0, 0, VERSION2},
       {{0, be32(0xFFFF)}, {4, be16(1)}, {6, {0x7F, 0x10, 2, 3}}}},
      {"v2_mount", "2", [] { return acs_mount(67, 0, kVol, drive(-1, -1, -1, -1), 0, 1); }, 404,
       {67, COMMAND_MOUNT, EXTENDED, 0, 0, VERSION2},
       {{0, label("VOL001")}, {8, be16(1)}, {10, {0x7F, 0x10, 0xFF, 0xFF}}}},  // panel, drive unchanged
      {"v2_dismount", "2", [] { return acs_dismount(68, 0, kVol, drive(-1, -1, 1, 1), 0); }, 236,
       {68, COMMAND_DISMOUNT, EXTENDED, 0, 0, VERSION2}, {{0, label("VOL001")}, {7, {0x7F, 0x10, 1, 1}}}},
      {"v2_eject", "2",
       [] {
         // The volume list of an eject has no codes; the CAP at the front of the body is the part
         // that changes.
         CAPID c = cap(-1, -1, -1);
         return acs_eject(69, 0, &c, 1, &kVol);
       },
       524, {69, COMMAND_EJECT, EXTENDED, 0, 0, VERSION2},
       {{0, {0x7F, 0x10, 3}}, {4, be16(1)}, {6, label("VOL001")}}},
      {"v2_xeject", "2",
       [] {
         // LSM 0 is an ordinary number and stays 0, while the CAP number -2 becomes 4, apart from
         // the 3 that stands for -1.
         CAPID c = cap(-1, 0, -2);
         return acs_xeject(70, 0, &c, &kRange, 1);
       },
       820, {70, COMMAND_EJECT, EXTENDED, RANGE, 0, VERSION2}, {{0, {0x7F, 0, 4}}, {4, be16(1)}, {6, RANGE_B}}},
      {"v2_venter", "2",
       [] {
         CAPID c = cap(-1, -1, 0);
         return acs_venter(71, &c, 1, &kVol);
       },
       524, {71, COMMAND_ENTER, EXTENDED, VIRTUAL, 0, VERSION2},
       {{0, {0x7F, 0x10, 0}}, {4, be16(1)}, {6, label("VOL001")}}},
      {"v2_query_acs", "2",
       [] {
         // A version 2 query has already been through the version 3 step, so the list is at 8 and
         // the size is cut to 224 + 8 + 2 = 234. The codes must be applied at the new offset.
         ACS a[] = {-1, 4};
         return acs_query_acs(72, a, 2);
       },
       234, {72, COMMAND_QUERY, EXTENDED, 0, 0, VERSION2}, {{0, be32(TYPE_ACS)}, {4, be16(2)}, {8, {0x7F, 4}}}},
      {"v2_query_cap", "2",
       [] {
         CAPID c = cap(-1, -1, -1);
         return acs_query_cap(73, &c, 1);
       },
       235, {73, COMMAND_QUERY, EXTENDED, 0, 0, VERSION2},
       {{0, be32(TYPE_CAP)}, {4, be16(1)}, {8, {0x7F, 0x10, 3}}}},
      {"v2_query_port", "2",
       [] {
         PORTID p = port(-1, -1);
         return acs_query_port(74, &p, 1);
       },
       234, {74, COMMAND_QUERY, EXTENDED, 0, 0, VERSION2},
       {{0, be32(TYPE_PORT)}, {4, be16(1)}, {8, {0x7F, 0xFF}}}},  // port number unchanged
      {"v2_query_scratch", "2",
       [] {
         POOLID p = pool(-1);
         return acs_query_scratch(75, &p, 1);
       },
       236, {75, COMMAND_QUERY, EXTENDED, 0, 0, VERSION2},
       {{0, be32(TYPE_SCRATCH)}, {4, be16(1)}, {8, be32(0xFFFF)}}},
      {"v2_query_mount_scratch", "2",
       [] {
         // The media type -1 is dropped on the way to version 3 and the count takes its place; the
         // pool is then coded in the version 2 step.
         POOLID p = pool(-1);
         return acs_query_mount_scratch(76, &p, 1, -1);
       },
       236, {76, COMMAND_QUERY, EXTENDED, 0, 0, VERSION2},
       {{0, be32(TYPE_MOUNT_SCRATCH)}, {4, be16(1)}, {8, be32(0xFFFF)}}},
      {"v2_vary_drive", "2",
       [] {
         // The wildcard drive comes second, so its ACS and LSM are found at offsets 14 and 15 only
         // if the walk steps by four bytes. The first drive must survive unchanged.
         DRIVEID d[] = {kDrv, drive(-1, -1, -1, -1)};
         return acs_vary_drive(77, 4, d, STATE_ONLINE, 2);
       },
       404, {77, COMMAND_VARY, EXTENDED, 0, 4, VERSION2},
       {{0, be32(STATE_ONLINE)}, {4, be32(TYPE_DRIVE)}, {8, be16(2)}, {10, cat({DRV_B, {0x7F, 0x10, 0xFF, 0xFF}})}}},
      {"v2_vary_lsm", "2",
       [] {
         // Force, the 1 before the count, is still in the option byte after both conversions.
         // BYPASS is not, as v2_mount shows.
         LSMID l = lsm(-1, -1);
         return acs_vary_lsm(78, &l, STATE_OFFLINE, 1, 1);
       },
       404, {78, COMMAND_VARY, 0x81, 0, 0, VERSION2},
       {{0, be32(STATE_OFFLINE)}, {4, be32(TYPE_LSM)}, {8, be16(1)}, {10, {0x7F, 0x10}}}},
      {"v2_clear_lock_drive", "2", [] {
         // Lock requests keep their version 4 layout: the drive list stays at offset 6 and the
         // packet at 524 bytes, unlike a query for the same drives.
         DRIVEID d = drive(-1, -1, 1, 2);
         return acs_clear_lock_drive(79, &d, 1); },
       524, {79, COMMAND_CLEAR_LOCK, EXTENDED, 0, 0, VERSION2},
       {{0, be32(TYPE_DRIVE)}, {4, be16(1)}, {6, {0x7F, 0x10, 1, 2}}}},
      {"v2_lock_volume_unchanged", "2", [] { return acs_lock_volume(80, 1, &kLockUser, &kVol, 1, 1); }, 524,
       {80, COMMAND_LOCK, EXTENDED, WAIT, 1, VERSION2, "abcd"},
       {{0, be32(TYPE_VOLUME)}, {4, be16(1)}, {6, label("VOL001")}}},
      // The branches of the version 2 codes not reached above: each list
      // type of audit, query and vary, the plain enter, the drive locks, and
      // the lists and fields that no code applies to.
      {"v2_audit_acs", "2",
       [] {
         ACS a[] = {-1, 2};
         return acs_audit_acs(81, a, &kCap, 2);
       },
       528, {81, COMMAND_AUDIT, EXTENDED, 0, 0, VERSION2},
       {{0, CAP_B}, {4, be32(TYPE_ACS)}, {8, be16(2)}, {10, {0x7F, 2}}}},
      {"v2_audit_panel", "2",
       [] {
         PANELID p[] = {panel(-1, -1, -1)};
         return acs_audit_panel(82, p, &kCap, 1);
       },
       528, {82, COMMAND_AUDIT, EXTENDED, 0, 0, VERSION2},
       {{0, CAP_B}, {4, be32(TYPE_PANEL)}, {8, be16(1)}, {10, {0x7F, 0x10, 0xFF}}}},  // panel unchanged
      {"v2_audit_server", "2",
       [] {
         // A server audit has no list, but its CAP is still recoded, so the CAP step must not
         // depend on the count.
         CAPID c = cap(-1, -1, -1);
         return acs_audit_server(83, &c);
       },
       528, {83, COMMAND_AUDIT, EXTENDED, 0, 0, VERSION2}, {{0, {0x7F, 0x10, 3}}, {4, be32(TYPE_STORAGE_SERVER)}}},
      {"v2_enter", "2",
       [] {
         CAPID c = cap(-1, -1, -2);
         return acs_enter(84, &c, 1);
       },
       228, {84, COMMAND_ENTER, EXTENDED, CONTINUOUS, 0, VERSION2}, {{0, {0x7F, 0x10, 4}}}},
      {"v2_query_drive", "2",
       [] {
         DRIVEID d = drive(-1, -1, -1, -1);
         return acs_query_drive(85, &d, 1);
       },
       236, {85, COMMAND_QUERY, EXTENDED, 0, 0, VERSION2},
       {{0, be32(TYPE_DRIVE)}, {4, be16(1)}, {8, {0x7F, 0x10, 0xFF, 0xFF}}}},
      {"v2_query_lsm", "2",
       [] {
         // In the second entry the ACS is 0 and the LSM -1: the LSM is coded even where the ACS is
         // an ordinary number.
         LSMID l[] = {lsm(-1, -1), lsm(0, -1)};
         return acs_query_lsm(86, l, 2);
       },
       236, {86, COMMAND_QUERY, EXTENDED, 0, 0, VERSION2},
       {{0, be32(TYPE_LSM)}, {4, be16(2)}, {8, {0x7F, 0x10, 0, 0x10}}}},
      {"v2_query_pool", "2",
       [] {
         // Version 2 gives a code to -1 but not to -2, so the second pool must keep all four of
         // its bytes.
         POOLID p[] = {pool(-1), pool(-2)};
         return acs_query_pool(87, p, 2);
       },
       240, {87, COMMAND_QUERY, EXTENDED, 0, 0, VERSION2},
       {{0, be32(TYPE_POOL)}, {4, be16(2)}, {8, cat({be32(0xFFFF), be32(0xFFFFFFFE)})}}},  // only -1 is coded
      {"v2_query_volume_untouched", "2",
       [] {
         // A label made of 0xFF bytes looks just like a run of wildcards. If the walk ignored the
         // type and took it for a drive, its first two bytes would turn into 0x7F and 0x10. The
         // size is 224 + 8 + 7 = 239.
         VOLID v = vol("\xFF\xFF\xFF\xFF\xFF\xFF");
         return acs_query_volume(88, &v, 1);
       },
       239, {88, COMMAND_QUERY, EXTENDED, 0, 0, VERSION2},
       {{0, be32(TYPE_VOLUME)}, {4, be16(1)}, {8, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}}}},
      {"v2_query_request_untouched", "2",
       [] {
         // The two bytes 0xFF, 0xFF would be a wildcard ACS and LSM in an LSM list, but in a
         // request list they are a number and must stay.
         REQ_ID r = 0xFFFF;
         return acs_query_request(89, &r, 1);
       },
       234, {89, COMMAND_QUERY, EXTENDED, 0, 0, VERSION2},
       {{0, be32(TYPE_KOSAN_REQUEST)}, {4, be16(1)}, {8, {0xFF, 0xFF}}}},
      {"v2_query_server", "2", [] { return acs_query_server(90); }, 524,
       {90, COMMAND_QUERY, EXTENDED, 0, 0, VERSION2}, {{0, be32(TYPE_STORAGE_SERVER)}}},
      {"v2_vary_acs", "2",
       [] {
         ACS a = -1;
         return acs_vary_acs(91, &a, STATE_ONLINE, 0, 1);
       },
       404, {91, COMMAND_VARY, EXTENDED, 0, 0, VERSION2},
       {{0, be32(STATE_ONLINE)}, {4, be32(TYPE_ACS)}, {8, be16(1)}, {10, {0x7F}}}},
      {"v2_vary_cap", "2",
       [] {
         // Two CAPs check the step of three bytes: the second starts at offset 13, where ACS 1
         // stays, LSM -1 becomes 0x10 and CAP -2 becomes 4.
         CAPID c[] = {cap(-1, -1, -1), cap(1, -1, -2)};
         return acs_vary_cap(92, c, STATE_OFFLINE, 2);
       },
       404, {92, COMMAND_VARY, EXTENDED, 0, 0, VERSION2},
       {{0, be32(STATE_OFFLINE)}, {4, be32(TYPE_CAP)}, {8, be16(2)}, {10, {0x7F, 0x10, 3, 1, 0x10, 4}}}},
      {"v2_vary_port", "2",
       [] {
         PORTID p = port(-1, -1);
         return acs_vary_port(93, &p, STATE_ONLINE, 1);
       },
       404, {93, COMMAND_VARY, EXTENDED, 0, 0, VERSION2},
       {{0, be32(STATE_ONLINE)}, {4, be32(TYPE_PORT)}, {8, be16(1)}, {10, {0x7F, 0xFF}}}},  // port unchanged
      {"v2_lock_drive", "2",
       [] {
         DRIVEID d = drive(-1, -1, 0, 0);
         return acs_lock_drive(94, 2, &kLockUser, &d, 0, 1);
       },
       524, {94, COMMAND_LOCK, EXTENDED, 0, 2, VERSION2, "abcd"},
       {{0, be32(TYPE_DRIVE)}, {4, be16(1)}, {6, {0x7F, 0x10, 0, 0}}}},
      {"v2_unlock_drive", "2",
       [] {
         // Here the ACS alone is a wildcard, while v2_query_lock_drive has the LSM alone; together
         // they show that the two bytes are coded independently.
         DRIVEID d = drive(-1, 3, 0, 0);
         return acs_unlock_drive(95, 2, &d, 1);
       },
       524, {95, COMMAND_UNLOCK, EXTENDED, 0, 2, VERSION2},
       {{0, be32(TYPE_DRIVE)}, {4, be16(1)}, {6, {0x7F, 3, 0, 0}}}},
      {"v2_query_lock_drive", "2",
       [] {
         // The lock id 7 does not reach the header, which expects 0, because a drive is listed.
         // This is the same as in query_lock_drive_listed for version 4.
         DRIVEID d = drive(2, -1, 0, 0);
         return acs_query_lock_drive(96, &d, 7, 1);
       },
       524, {96, COMMAND_QUERY_LOCK, EXTENDED, 0, 0, VERSION2},
       {{0, be32(TYPE_DRIVE)}, {4, be16(1)}, {6, {2, 0x10, 0, 0}}}},
      {"v2_cancel_untouched", "2", [] { return acs_cancel(97, 0xFFFF); }, 228,
       {97, COMMAND_CANCEL, EXTENDED, 0, 0, VERSION2}, {{0, {0xFF, 0xFF}}}},
      {"v2_set_clean_untouched", "2",
       [] {
         // Everything that could pass for a wildcard is set to 0xFF, in the labels and in the
         // two-byte number at the front, so one recoded byte anywhere in this body would show. The
         // seventh byte of each label stays 0.
         VOLRANGE r = range("\xFF\xFF\xFF\xFF\xFF\xFF", "\xFF\xFF\xFF\xFF\xFF\xFF");
         return acs_set_clean(98, 0, 0xFFFF, &r, 1, 1);
       },
       816, {98, COMMAND_SET_CLEAN, EXTENDED, 0, 0, VERSION2},
       {{0, {0xFF, 0xFF}}, {2, be16(1)}, {4, cat({Bytes(6, 0xFF), Bytes{0}, Bytes(6, 0xFF), Bytes{0}})}}},
      // 42 volumes: the version 3 query is two bytes longer than the
      // version 4 one and arrives whole.
      {"v3_query_volume_full", "3",
       [] {
         // A full list takes 42 * 7 = 294 bytes, and with the version 3 offset of 8 the packet has
         // 224 + 8 + 294 = 526 bytes. A packet cut at the 524 bytes of version 4 would lose the
         // end of the last label.
         VOLID v[42];
         // V10000 to V10041 are six characters each and all different, so a lost or shifted entry
         // is noticed. The expected list below has to use the same formula.
         for (int i = 0; i < 42; ++i) v[i] = vol(("V" + std::to_string(10000 + i)).c_str());
         return acs_query_volume(99, v, 42);
       },
       526, {99, COMMAND_QUERY, EXTENDED, 0, 0, VERSION3},
       {{0, be32(TYPE_VOLUME)}, {4, be16(42)}, {8, [] {
          // This lambda is called on the spot while the table is built, unlike the one holding the
          // request.
          Bytes all;
          for (int i = 0; i < 42; ++i) all = cat({all, label(("V" + std::to_string(10000 + i)).c_str())});
          return all;
        }()}}},
  };
  return cases;
}

// WithParamInterface hands the test its row through GetParam(), and GatewayTest is the base that
// makes this a fixture; GoogleTest creates a new object of it for each row.
class Golden_ : public GatewayTest, public ::testing::WithParamInterface<Golden> {};

// Runs once per row: set the version, make the request, fetch the first packet the gateway
// received and compare it with the one built from the row.
TEST_P(Golden_, PacketArrivesAsExpected) {
  const Golden& g = GetParam();
  // This has to come before the call, which is meant to send the packet in this version. The last
  // argument makes setenv replace a value that is already there.
  if (g.version != nullptr) ::setenv("TOLMA_PACKET_VERSION", g.version, 1);
  // Stops the case on failure, since there would be no packet worth comparing.
  ASSERT_EQ(g.call(), STATUS_SUCCESS);
  Bytes got = received(0);
  Bytes want = packet(g.size, g.hdr, g.body);
  // The loop below uses one index for both buffers, so different sizes have to end the test here.
  ASSERT_EQ(got.size(), want.size());
  // The IPC header is the IPC layer's; the client left it zero, and the
  // IPC layer wrote the byte count.
  EXPECT_EQ(tolma_test::get_be32(got, 0), g.size);
  // Each differing byte is reported, not just the first, which helps to tell a shifted field from
  // a single wrong one. The cast to long lets the body offset go negative for header bytes: packet
  // offset 64, the message options, is shown as body offset -160.
  for (size_t i = 56; i < got.size(); ++i)
    EXPECT_EQ(got[i], want[i]) << "packet offset " << i << " (body offset " << static_cast<long>(i) - 224 << ")";
  // A request that succeeds must also be silent, conversions included.
  EXPECT_TRUE(log_lines().empty());
}

// The last argument takes each test's name from its row, so names must be unique and made of
// letters, digits and underscores. A single row can then be picked with a filter such as
// Requests/Golden_.PacketArrivesAsExpected/v2_mount.
INSTANTIATE_TEST_SUITE_P(Requests, Golden_, ::testing::ValuesIn(golden_cases()),
                         [](const ::testing::TestParamInfo<Golden>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace req_test
