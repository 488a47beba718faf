// Writes the golden rows of the response decoder into a folder: for each row
// <name>.trc (the trace), <name>.out (the expected response body sections, in
// packet order) and one line "<name> <options>" of TESTLIST.
//
// Every row is a table of packets, one entry each: the header, and the
// fields laid out at explicit packet offsets: the message starts at 60 (96
// with -a), a body at message offset 12 (short header) or 168 (extended
// header). Each field call writes the field's bytes and the line its printer
// must show.
//
// Usage: pktlens_resp_golden_gen <folder>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "golden_builder.h"

using golden::Packet;

namespace {

// Selects the extended message header in the Packet constructor, so body() is 60 + 168 = 228, or
// 96 + 168 = 264 behind the ADI form. Packets that pass 0 instead get the short header and a body
// at 60 + 12 = 72.
constexpr uint8_t EXT = 0x80;
// EXT plus the bit 0x02. The audit packets that carry it are laid out and reported like eject and
// enter responses, while audit packets with plain EXT or 0 use the layout with a TYPE in the fixed
// portion.
constexpr uint8_t EXT_INTERMEDIATE = 0x82;

// One golden test case. main joins the traces of its packets into a single input and their
// expected sections into a single output, both in vector order, so one set of options holds for
// the whole row.
struct Row {
  // Stem of the .trc and .out files and first word of the TESTLIST line. It must be unique, since
  // a second row of the same name would overwrite the files of the first, and free of blanks,
  // which separate it from the options.
  std::string name;
  // Copied as it stands into TESTLIST. main also looks for the letter s in it to choose the short
  // form of the expected text, so another option containing that letter would change the expected
  // output too. Rows with "-a" need packets built with adi set.
  std::string options;  // "", "-s", "-a" or "-s -a"
  std::vector<Packet> packets;
};

// One packet of a row: its header, and the fields written into it (each
// with the line its printer must show).
struct PacketRow {
  // Brace-initialized in the tables, so the member order matters: {4, COMMAND_MOUNT, EXT} leaves
  // adi false. make_row passes the members on to the Packet constructor in this same order.
  struct Header {
    int32_t version;
    int32_t command;
    uint8_t options;
    bool adi = false;  // the message behind the ADI form of the CSI header
  } header;
  // Called once by make_row on a new packet. The order of calls inside it is the order of the
  // expected report lines, whatever the offsets are. Lambdas that capture a local helper by
  // reference, such as head in vary(), are valid because make_row runs them before the enclosing
  // function returns.
  std::function<void(Packet&)> fill;
};

// The row's packets, built one after the other in table order.
Row make_row(const std::string& name, const std::string& options, const std::vector<PacketRow>& packets) {
  // The packet list starts empty and is filled below; name and options are copied into the row.
  Row r{name, options, {}};
  for (const PacketRow& row : packets) {
    // A new packet for each entry starts with a zeroed buffer and no expected lines, so nothing
    // written for one entry can show up in the next.
    Packet p(row.header.version, row.header.command, row.header.options, row.header.adi);
    // The fields must be filled in before the push_back, which stores a copy: writes to p after it
    // would be missing from the row.
    row.fill(p);
    r.packets.push_back(p);
  }
  return r;
}

// A command the decoder does not know: the header, then the invalid line.
PacketRow invalid_command(int32_t command) {
  // Version 4 and EXT are fixed here, so that the command is the one thing that varies between
  // these entries. The status at the body start is written without an expected line, because the
  // invalid line is all the body section may show.
  return {{4, command, EXT}, [](Packet& p) {
            p.u32(p.body(), STATUS_SUCCESS);
            p.literal("\nInvalid Command, unable to decode!\n");
          }};
}

// A volume status element: volume id, then its status record naming the volume.
void vol_status(Packet& p, unsigned e, const std::string& vol, STATUS s) {
  // The element takes 48 bytes: the volume id in the first 8 and the 40-byte status record behind
  // it. Callers step by 48 for the next element, for example from b + 48 to b + 96. Elements whose
  // record names something other than the volume are written out by hand instead.
  p.volid(e, vol);
  // The identifier bytes are the characters themselves: "VOL001" becomes six values from 'V' to
  // '1'. Bytes not given here stay zero from the cleared buffer.
  std::vector<int> id(vol.begin(), vol.end());
  p.status_rec(e + 8, s, TYPE_VOLUME, id, vol);
}

// ---------------------------------------------------------------------------

Row simple_v4() {
  // Bodies without fixed and variable portions, one packet per command, followed by commands and
  // versions that the decoder must turn down. Each body starts with the status record, and the
  // fields specific to the command follow from body offset 40.
  return make_row("simple_v4", "",
                  {
                      {{4, COMMAND_MOUNT, EXT},
                       [&](Packet& p) {
                         unsigned b = p.body();  // 228
                         // The identifier is given twice, as the bytes to write and as the text
                         // the report must show: {0, 1, 10, 3} prints as "0,1,10,3". The two have
                         // to be changed together.
                         p.status_rec(b, STATUS_SUCCESS, TYPE_DRIVE, {0, 1, 10, 3}, "0,1,10,3");
                         p.volid(b + 40, "ABC123");
                         // The drive id follows the 7-byte volume id without padding: 40 + 7 = 47,
                         // packet offset 228 + 47 = 275.
                         p.driveid(b + 47, 0, 1, 10, 3);
                       }},
                      {{4, COMMAND_DISMOUNT, EXT},
                       [&](Packet& p) {
                         unsigned b = p.body();
                         // Here the record names the volume although the body holds a drive id as
                         // well, so the identifier shown must follow the TYPE in the record and
                         // not the command.
                         p.status_rec(b, STATUS_DRIVE_IN_USE, TYPE_VOLUME, {'X', 'Y', 'Z', '7', '8', '9'}, "XYZ789");
                         p.volid(b + 40, "XYZ789");
                         p.driveid(b + 47, 1, 2, 3, 4);
                       }},
                      {{4, COMMAND_CANCEL, EXT},
                       [&](Packet& p) {
                         unsigned b = p.body();
                         // With TYPE_NONE there are no identifier bytes and the identifier is
                         // expected as empty text.
                         p.status_rec(b, STATUS_SUCCESS, TYPE_NONE, {}, "");
                         p.msgid(b + 40, 4711);
                       }},
                      {{4, COMMAND_MOUNT_SCRATCH, EXT},
                       [&](Packet& p) {
                         unsigned b = p.body();
                         // A pool identifier is four bytes with the most significant first, so {0,
                         // 0, 0, 5} is pool 5.
                         p.status_rec(b, STATUS_SUCCESS, TYPE_POOL, {0, 0, 0, 5}, "5");
                         // The field order differs from a mount response: pool id at 40, drive id
                         // at 44 and volume id last at 48, all without gaps between pool and
                         // volume.
                         p.poolid(b + 40, 5);
                         p.driveid(b + 44, 0, 0, 1, 2);
                         p.volid(b + 48, "SCR001");
                       }},
                      {{4, COMMAND_IDLE, EXT},
                       [&](Packet& p) {  // the status record is not shown
                         // Written without an expected line: the bytes are in the trace, yet the
                         // report must hold nothing but the literal text that follows.
                         p.u32(p.body(), STATUS_RUVEN_IDLE);
                         p.literal("Idle command has no command specific portion\n");
                       }},
                      {{3, COMMAND_START, EXT},
                       [&](Packet& p) {
                         p.u32(p.body(), STATUS_RUVEN_IDLE);
                         p.literal("Start command has no command specific portion\n");
                       }},
                      invalid_command(0),
                      invalid_command(COMMAND_RECOVERY),
                      invalid_command(COMMAND_ABORT),
                      invalid_command(25),
                      invalid_command(30),
                      invalid_command(-1),
                      // Versions above 4 print the header only.
                      {{5, COMMAND_MOUNT, EXT}, [](Packet& p) { p.u32(p.body(), STATUS_SUCCESS); }},
                      {{77, COMMAND_MOUNT, EXT}, [](Packet& p) { p.u32(p.body(), STATUS_SUCCESS); }},
                  });
}

// Version 0 packets have a short header: the body starts at message offset 12.
Row simple_v0() {
  return make_row("simple_v0", "",
                  {
                      {{0, COMMAND_MOUNT, 0},
                       [&](Packet& p) {
                         // The fields keep the body offsets of the version 4 mount response; just
                         // the start of the body moves. The drive id therefore stands at 72 + 47 =
                         // 119 instead of 275.
                         unsigned b = p.body();  // 72
                         p.status_rec(b, STATUS_SUCCESS, TYPE_DRIVE, {0, 1, 10, 3}, "0,1,10,3");
                         p.volid(b + 40, "ABC123");
                         p.driveid(b + 47, 0, 1, 10, 3);
                       }},
                      {{0, COMMAND_CANCEL, 0},
                       [&](Packet& p) {
                         unsigned b = p.body();
                         p.status_rec(b, STATUS_CANCELLED, TYPE_NONE, {}, "");
                         // 65535 is the largest value that 16 unsigned bits hold, so this entry
                         // covers the upper end of such an id.
                         p.msgid(b + 40, 65535);
                       }},
                      // Negative versions are read behind the extended header.
                      {{-1, COMMAND_DISMOUNT, EXT},
                       [&](Packet& p) {
                         // Version -1 is below every known version, but the packet has the
                         // extended header, so body() gives 228 and the fields stand where a
                         // version 4 dismount has them.
                         unsigned b = p.body();
                         p.status_rec(b, STATUS_SUCCESS, TYPE_NONE, {}, "");
                         p.volid(b + 40, "NEG001");
                         p.driveid(b + 47, 0, 0, 0, 1);
                       }},
                  });
}

// Versions 0 and 1 have a two-byte CAP id at 40, which puts the count at 42 and the volumes at 44.
// From version 2 on the id has a third part, the count moves to 44 and the volumes to 48. In both
// forms a volume element is 48 bytes long, and the variable heading is expected when the count is
// not zero.
Row eject_enter() {
  return make_row("eject_enter", "",
                  {
                      {{0, COMMAND_EJECT, 0},
                       [&](Packet& p) {
                         unsigned b = p.body();
                         p.fixed();
                         // Two identifier bytes are written but three parts are expected: the byte
                         // for the CAP number stays zero, so {0, 1} prints as "0,1,0".
                         p.status_rec(b, STATUS_SUCCESS, TYPE_CAP, {0, 1}, "0,1,0");
                         p.v0_capid(b + 40, 0, 1);
                         p.count(b + 42, 2);
                         p.variable();
                         vol_status(p, b + 44, "VOL001", STATUS_SUCCESS);
                         // Second element, 48 bytes behind the first: 72 + 44 = 116 for VOL001 and
                         // 164 for VOL002. Its status differs from the first one, so a decoder
                         // that reread the first element would be noticed.
                         vol_status(p, b + 44 + 48, "VOL002", STATUS_VOLUME_NOT_IN_LIBRARY);
                       }},
                      {{1, COMMAND_ENTER, EXT},
                       [&](Packet& p) {
                         unsigned b = p.body();
                         p.fixed();
                         p.status_rec(b, STATUS_SUCCESS, TYPE_CAP, {1, 0}, "1,0,0");
                         p.v0_capid(b + 40, 1, 0);
                         // With a count of zero the report ends after the fixed portion, so
                         // neither the variable heading nor an element is expected.
                         p.count(b + 42, 0);
                       }},
                      // The identifier of an ejected volume's status names the CAP it went to.
                      {{2, COMMAND_EJECT, EXT},
                       [&](Packet& p) {
                         unsigned b = p.body();
                         p.fixed();
                         p.status_rec(b, STATUS_SUCCESS, TYPE_CAP, {0, 1, 2}, "0,1,2");
                         p.capid(b + 40, 0, 1, 2);
                         p.count(b + 44, 1);
                         p.variable();
                         p.volid(b + 48, "EJ0001");
                         // vol_status() does not fit here because it would put the volume id into
                         // the record; the record at element offset 8 is written directly with a
                         // CAP identifier.
                         p.status_rec(b + 56, STATUS_SUCCESS, TYPE_CAP, {0, 1, 2}, "0,1,2");
                       }},
                      {{4, COMMAND_ENTER, EXT},
                       [&](Packet& p) {
                         unsigned b = p.body();
                         p.fixed();
                         p.status_rec(b, STATUS_SUCCESS, TYPE_CAP, {0, 0, 1}, "0,0,1");
                         p.capid(b + 40, 0, 0, 1);
                         p.count(b + 44, 1);
                         p.variable();
                         vol_status(p, b + 48, "ENT001", STATUS_DUPLICATE_LABEL);
                       }},
                      // Intermediate audit responses report volumes like an eject or enter.
                      {{4, COMMAND_AUDIT, EXT_INTERMEDIATE},
                       [&](Packet& p) {
                         // The fields match the version 4 enter response above: CAP id at 40,
                         // count at 44, volumes from 48. Without the intermediate bit, the same
                         // command and version would be read with a TYPE at 44.
                         unsigned b = p.body();
                         p.fixed();
                         p.status_rec(b, STATUS_SUCCESS, TYPE_CAP, {0, 0, 2}, "0,0,2");
                         p.capid(b + 40, 0, 0, 2);
                         p.count(b + 44, 1);
                         p.variable();
                         vol_status(p, b + 48, "AUD001", STATUS_VOLUME_EJECTED);
                       }},
                      {{1, COMMAND_AUDIT, EXT_INTERMEDIATE},
                       [&](Packet& p) {
                         unsigned b = p.body();
                         p.fixed();
                         p.status_rec(b, STATUS_SUCCESS, TYPE_CAP, {0, 1}, "0,1,0");
                         // The intermediate form follows the version as well: version 1 has the
                         // two-byte CAP id, so the count is at 42 and the first volume at 44.
                         p.v0_capid(b + 40, 0, 1);
                         p.count(b + 42, 1);
                         p.variable();
                         vol_status(p, b + 44, "AUD002", STATUS_SUCCESS);
                       }},
                  });
}

// Final audit responses: status record, CAP id at 40, TYPE at 44, count at 48 and the list from
// 52. The TYPE selects the element layout. Since the TYPE stands at 44 for the two-byte and the
// three-byte CAP id alike, these offsets hold for every version used here.
Row audit() {
  return make_row(
      "audit", "",
      {
          {{1, COMMAND_AUDIT, EXT},
           [&](Packet& p) {
             unsigned b = p.body();
             p.fixed();
             p.status_rec(b, STATUS_SUCCESS, TYPE_ACS, {0}, "0");
             p.v0_capid(b + 40, 0, 1);
             p.type(b + 44, TYPE_ACS);
             p.count(b + 48, 2);
             p.variable();
             p.acs(b + 52, 0);
             p.status_rec(b + 56, STATUS_SUCCESS, TYPE_ACS, {0}, "0");
             // ACS elements are 44 bytes, four for the padded id and 40 for the record: 52 + 44 =
             // 96, with the second record at 100.
             p.acs(b + 96, 3);
             p.status_rec(b + 100, STATUS_ACS_NOT_IN_LIBRARY, TYPE_ACS, {3}, "3");
           }},
          {{0, COMMAND_AUDIT, 0},
           [&](Packet& p) {
             unsigned b = p.body();
             p.fixed();
             p.status_rec(b, STATUS_SUCCESS, TYPE_LSM, {0, 2}, "0,2");
             p.v0_capid(b + 40, 0, 2);
             p.type(b + 44, TYPE_LSM);
             p.count(b + 48, 1);
             p.variable();
             // The LSM id takes two of the four bytes before the record, so the record is at 56
             // just as it is for an ACS.
             p.lsmid(b + 52, 0, 2);
             p.status_rec(b + 56, STATUS_SUCCESS, TYPE_LSM, {0, 2}, "0,2");
           }},
          {{4, COMMAND_AUDIT, EXT},
           [&](Packet& p) {
             unsigned b = p.body();
             p.fixed();
             p.status_rec(b, STATUS_SUCCESS, TYPE_PANEL, {0, 1, 7}, "0,1,7");
             p.capid(b + 40, 0, 1, 0);
             p.type(b + 44, TYPE_PANEL);
             p.count(b + 48, 1);
             p.variable();
             // A panel id has three parts and still fits into four bytes, which keeps the record
             // at 56.
             p.panelid(b + 52, 0, 1, 7);
             p.status_rec(b + 56, STATUS_SUCCESS, TYPE_PANEL, {0, 1, 7}, "0,1,7");
           }},
          // Subpanel elements are 48 bytes: the 7-byte id puts the record at 8.
          {{3, COMMAND_AUDIT, EXT},
           [&](Packet& p) {
             unsigned b = p.body();
             p.fixed();
             p.status_rec(b, STATUS_SUCCESS, TYPE_SUBPANEL, {0, 1, 2, 3, 4, 5, 6}, "0,1,2,3,4,5,6");
             p.capid(b + 40, 0, 1, 1);
             p.type(b + 44, TYPE_SUBPANEL);
             p.count(b + 48, 2);
             p.variable();
             p.subpanelid(b + 52, 0, 1, 2, 3, 4, 5, 6);
             p.status_rec(b + 60, STATUS_SUCCESS, TYPE_SUBPANEL, {0, 1, 2, 3, 4, 5, 6}, "0,1,2,3,4,5,6");
             // Second subpanel: 52 + 48 = 100, and its record 8 bytes on at 108. With the 44-byte
             // step of the other lists it would be looked for at 96.
             p.subpanelid(b + 100, 0, 1, 3, 0, 0, 9, 9);
             p.status_rec(b + 108, STATUS_AUDIT_IN_PROGRESS, TYPE_SUBPANEL, {0, 1, 3, 0, 0, 9, 9}, "0,1,3,0,0,9,9");
           }},
          // A TYPE without an audit list: the heading and nothing after it.
          {{4, COMMAND_AUDIT, EXT},
           [&](Packet& p) {
             unsigned b = p.body();
             p.fixed();
             p.status_rec(b, STATUS_SUCCESS, TYPE_STORAGE_SERVER, {}, "");
             p.capid(b + 40, 0, 0, 0);
             p.type(b + 44, TYPE_STORAGE_SERVER);
             p.count(b + 48, 1);
             p.variable();
             // A nonzero byte where the first element would stand. It makes the trace reach past
             // the count, and the report must still show nothing for it.
             p.u8(b + 52, 9);
           }},
          {{4, COMMAND_AUDIT, EXT},
           [&](Packet& p) {
             unsigned b = p.body();
             p.fixed();
             p.status_rec(b, STATUS_SUCCESS, TYPE_ACS, {1}, "1");
             p.capid(b + 40, 1, 0, 0);
             p.type(b + 44, TYPE_ACS);
             // An ACS list does exist for this TYPE, but the count of zero suppresses the heading
             // too, unlike the entry before, where a count of 1 brings the heading without a list.
             p.count(b + 48, 0);
           }},
      });
}

// Vary responses: status record, new state at 40, TYPE at 44, count at 48 and the list from 52.
// All lists here use 44-byte elements, an id padded to four bytes and a status record, so the
// entries differ mainly in the id printer that the TYPE calls for.
Row vary() {
  // Writes the fixed portion and, for a nonzero count, expects the heading of the variable one.
  // The elements or the invalid line are left to the caller, which must add them after this call
  // to keep the report order.
  auto head = [](Packet& p, STATE state, TYPE type, unsigned count) {
    unsigned b = p.body();
    p.fixed();
    p.status_rec(b, STATUS_SUCCESS, TYPE_NONE, {}, "");
    p.state(b + 40, state);
    p.type(b + 44, type);
    p.count(b + 48, count);
    // The heading depends on the count alone and not on the TYPE, so it is expected even before
    // the invalid line of a TYPE that has no list.
    if (count != 0) p.variable();
  };
  return make_row("vary", "",
                  {
                      {{4, COMMAND_VARY, EXT},
                       [&](Packet& p) {
                         head(p, STATE_ONLINE, TYPE_ACS, 1);
                         p.acs(p.body() + 52, 2);
                         p.status_rec(p.body() + 56, STATUS_SUCCESS, TYPE_ACS, {2}, "2");
                       }},
                      {{3, COMMAND_VARY, EXT},
                       [&](Packet& p) {
                         head(p, STATE_OFFLINE, TYPE_LSM, 1);
                         p.lsmid(p.body() + 52, 0, 3);
                         p.status_rec(p.body() + 56, STATUS_SUCCESS, TYPE_LSM, {0, 3}, "0,3");
                       }},
                      {{0, COMMAND_VARY, 0},
                       [&](Packet& p) {
                         head(p, STATE_DIAGNOSTIC, TYPE_DRIVE, 1);
                         p.driveid(p.body() + 52, 0, 0, 9, 1);
                         // The body starts at 72 in this version 0 packet, so the drive id is at
                         // 124 and its record at 128; the offsets inside the body are those of
                         // version 4.
                         p.status_rec(p.body() + 56, STATUS_SUCCESS, TYPE_DRIVE, {0, 0, 9, 1}, "0,0,9,1");
                       }},
                      {{4, COMMAND_VARY, EXT},
                       [&](Packet& p) {
                         head(p, STATE_ONLINE, TYPE_PORT, 1);
                         p.portid(p.body() + 52, 0, 4);
                         p.status_rec(p.body() + 56, STATUS_SUCCESS, TYPE_PORT, {0, 4}, "0,4");
                       }},
                      {{2, COMMAND_VARY, EXT},
                       [&](Packet& p) {
                         head(p, STATE_ONLINE, TYPE_CAP, 2);
                         p.capid(p.body() + 52, 0, 1, 0);
                         p.status_rec(p.body() + 56, STATUS_SUCCESS, TYPE_CAP, {0, 1, 0}, "0,1,0");
                         // Second CAP element, 44 bytes after the first: 52 + 44 = 96, record at
                         // 100.
                         p.capid(p.body() + 96, 0, 1, 1);
                         p.status_rec(p.body() + 100, STATUS_CAP_IN_USE, TYPE_CAP, {0, 1, 1}, "0,1,1");
                       }},
                      // Version 1 CAP ids have no vary list.
                      {{1, COMMAND_VARY, EXT},
                       [&](Packet& p) {
                         head(p, STATE_ONLINE, TYPE_CAP, 1);
                         // Puts a byte into the list area without an expected line; the invalid
                         // line below must be the whole answer to it.
                         p.u8(p.body() + 52, 1);
                         p.invalid_type();
                       }},
                      {{4, COMMAND_VARY, EXT},
                       [&](Packet& p) {
                         head(p, STATE_ONLINE, TYPE_PANEL, 3);
                         // The count claims three elements, but the invalid line is expected once:
                         // it replaces the list as a whole and is not repeated for each element.
                         p.invalid_type();
                       }},
                      {{4, COMMAND_VARY, EXT}, [&](Packet& p) { head(p, STATE_ONLINE, TYPE_PANEL, 0); }},
                  });
}

// Pool, scratch and clean responses are read behind the extended header
// whatever the packet says.
Row pools(bool adi) {
  // One table serves both header forms. Each offset is taken from body(), which is 228 without and
  // 264 with the ADI form, so the same lambdas lay out the fields for both rows.
  std::vector<PacketRow> packets = {
      {{4, COMMAND_SET_SCRATCH, EXT, adi},
       [&](Packet& p) {
         unsigned b = p.body();
         p.fixed();
         p.status_rec(b, STATUS_SUCCESS, TYPE_POOL, {0, 0, 0, 7}, "7");
         p.poolid(b + 40, 7);
         p.count(b + 44, 2);
         p.variable();
         vol_status(p, b + 48, "SCR100", STATUS_SUCCESS);
         // 48 + 48 = 96: the list holds volume elements as in an eject response, and the status of
         // the second one differs from the first.
         vol_status(p, b + 96, "SCR101", STATUS_VOLUME_IN_USE);
       }},
      {{4, COMMAND_DEFINE_POOL, EXT, adi},
       [&](Packet& p) {
         unsigned b = p.body();
         p.fixed();
         p.status_rec(b, STATUS_SUCCESS, TYPE_NONE, {}, "");
         p.low_water_mark(b + 40, 10);
         // Larger than 2147483647, so the mark has to be treated as unsigned; read as a signed
         // 32-bit number it would become -294967296.
         p.high_water_mark(b + 44, 4000000000u);
         p.pool_attr(b + 48, 1);
         p.count(b + 52, 2);
         p.variable();
         p.poolid(b + 56, 3);
         p.status_rec(b + 60, STATUS_SUCCESS, TYPE_POOL, {0, 0, 0, 3}, "3");
         // Pool elements are 44 bytes, a four-byte id and the record: 56 + 44 = 100, record at
         // 104.
         p.poolid(b + 100, 65534);
         // The identifier bytes spell the same pool as the id: 0xff * 256 + 0xfe = 65534. It needs
         // both low bytes, so a wrong byte order would change the number shown.
         p.status_rec(b + 104, STATUS_POOL_NOT_FOUND, TYPE_POOL, {0, 0, 0xff, 0xfe}, "65534");
       }},
      {{3, COMMAND_DELETE_POOL, EXT, adi},
       [&](Packet& p) {
         unsigned b = p.body();
         p.fixed();
         p.status_rec(b, STATUS_SUCCESS, TYPE_NONE, {}, "");
         // A delete response has no field of its own between the record and the count, so the
         // count is at 40 and the pools start at 44.
         p.count(b + 40, 1);
         p.variable();
         p.poolid(b + 44, 12);
         p.status_rec(b + 48, STATUS_POOL_NOT_EMPTY, TYPE_POOL, {0, 0, 0, 12}, "12");
       }},
      {{2, COMMAND_SET_CLEAN, EXT, adi},
       [&](Packet& p) {
         unsigned b = p.body();
         p.fixed();
         p.status_rec(b, STATUS_SUCCESS, TYPE_NONE, {}, "");
         p.max_use(b + 40, 100);
         // The usage limit takes two bytes, so the count follows at 42 and the volume elements
         // begin at 44, four bytes earlier than in a set scratch response.
         p.count(b + 42, 1);
         p.variable();
         vol_status(p, b + 44, "CLN001", STATUS_SUCCESS);
       }},
  };
  // Each form gets one more packet: the plain row a version 0 packet with a short header, the ADI
  // row a mount response, whose body has no fixed and variable portions.
  if (!adi) {
    // A short header does not move these bodies: they stay at message 168.
    packets.push_back({{0, COMMAND_SET_SCRATCH, 0}, [](Packet& p) {
                         // body() would give 72 for this short header; ext_body() gives 60 + 168 =
                         // 228, where the decoder reads this command in any case. The bytes
                         // between header and body stay zero.
                         unsigned b = p.ext_body();
                         p.fixed();
                         p.status_rec(b, STATUS_SUCCESS, TYPE_NONE, {}, "");
                         p.poolid(b + 40, 2);
                         p.count(b + 44, 0);
                       }});
  } else {
    packets.push_back({{4, COMMAND_MOUNT, EXT, true}, [](Packet& p) {
                         // 96 + 168 = 264, which puts the volume id at 304 and the drive id at
                         // 311.
                         unsigned b = p.body();  // 264
                         p.status_rec(b, STATUS_SUCCESS, TYPE_NONE, {}, "");
                         p.volid(b + 40, "ADI001");
                         p.driveid(b + 47, 0, 0, 2, 0);
                       }});
  }
  // Name and options must change together with adi: separate names keep the files apart, and "-a"
  // tells the decoder to expect the longer header that these packets carry.
  return make_row(adi ? "pools_adi" : "pools", adi ? "-a" : "", packets);
}

// Lock, unlock and clear lock share one layout: record, TYPE at 40, count at 44, and from 48 a
// list of ids with status records. Query lock has the same fixed portion, but its entries hold
// lock details and end in a plain status instead of a record.
Row locks() {
  return make_row("locks", "",
                  {
                      // The second volume is deadlocked with another one, named in its record.
                      {{4, COMMAND_LOCK, EXT},
                       [&](Packet& p) {
                         unsigned b = p.body();
                         p.fixed();
                         p.status_rec(b, STATUS_SUCCESS, TYPE_NONE, {}, "");
                         p.type(b + 40, TYPE_VOLUME);
                         p.count(b + 44, 2);
                         p.variable();
                         vol_status(p, b + 48, "LCK001", STATUS_SUCCESS);
                         p.volid(b + 96, "LCK002");
                         // The record names LCK009 while the element is for LCK002, so the
                         // identifier shown must come from the record; vol_status() would have
                         // made the two equal.
                         p.status_rec(b + 104, STATUS_DEADLOCK, TYPE_VOLUME, {'L', 'C', 'K', '0', '0', '9'}, "LCK009");
                       }},
                      {{4, COMMAND_UNLOCK, EXT},
                       [&](Packet& p) {
                         unsigned b = p.body();
                         p.fixed();
                         p.status_rec(b, STATUS_SUCCESS, TYPE_NONE, {}, "");
                         p.type(b + 40, TYPE_DRIVE);
                         p.count(b + 44, 1);
                         p.variable();
                         p.driveid(b + 48, 0, 1, 2, 3);
                         // A drive id fills four bytes, so the record is at 52; behind a volume id
                         // it would be at 56.
                         p.status_rec(b + 52, STATUS_SUCCESS, TYPE_DRIVE, {0, 1, 2, 3}, "0,1,2,3");
                       }},
                      {{2, COMMAND_CLEAR_LOCK, EXT},
                       [&](Packet& p) {
                         unsigned b = p.body();
                         p.fixed();
                         p.status_rec(b, STATUS_SUCCESS, TYPE_NONE, {}, "");
                         p.type(b + 40, TYPE_CAP);
                         p.count(b + 44, 1);
                         p.variable();
                         // TYPE_CAP has no list in this response. With a count of 1 the heading
                         // and one invalid line are expected, and no element bytes are written.
                         p.invalid_type();
                       }},
                      {{4, COMMAND_CLEAR_LOCK, EXT},
                       [&](Packet& p) {
                         unsigned b = p.body();
                         p.fixed();
                         p.status_rec(b, STATUS_SUCCESS, TYPE_NONE, {}, "");
                         p.type(b + 40, TYPE_CAP);
                         // The same TYPE with a count of zero: the list is not entered at all, so
                         // there is neither a heading nor an invalid line.
                         p.count(b + 44, 0);
                       }},
                      {{4, COMMAND_QUERY_LOCK, EXT},
                       [&](Packet& p) {
                         unsigned b = p.body();
                         p.fixed();
                         p.status_rec(b, STATUS_SUCCESS, TYPE_NONE, {}, "");
                         p.type(b + 40, TYPE_VOLUME);
                         p.count(b + 44, 1);
                         p.variable();
                         // A volume entry takes 88 bytes: the id padded to 8, lock id at 8,
                         // duration at 12, pending count at 16, 64 bytes for the user id from 20
                         // and the status at 84.
                         unsigned e = b + 48;
                         p.volid(e, "QLK001");
                         p.lockid(e + 8, 321);
                         p.lock_duration(e + 12, 3600);
                         p.lock_pending(e + 16, 2);
                         p.userid(e + 20, "operator7");
                         p.status(e + 84, STATUS_SUCCESS);
                       }},
                      {{3, COMMAND_QUERY_LOCK, EXT},
                       [&](Packet& p) {
                         unsigned b = p.body();
                         p.fixed();
                         p.status_rec(b, STATUS_SUCCESS, TYPE_NONE, {}, "");
                         p.type(b + 40, TYPE_DRIVE);
                         p.count(b + 44, 2);
                         p.variable();
                         // For drives the id is four bytes instead of eight, so each later field
                         // is four bytes earlier than in a volume entry and the entry is 84 bytes
                         // long.
                         unsigned e = b + 48;
                         p.driveid(e, 0, 1, 4, 2);
                         p.lockid(e + 4, -5);
                         p.lock_duration(e + 8, 0);
                         p.lock_pending(e + 12, 0);
                         // These 51 characters fit into the 64 bytes between offsets 16 and 80, so
                         // the status behind them is not overwritten.
                         p.userid(e + 16, "a user id that is longer than twenty-six characters");
                         p.status(e + 80, STATUS_NOT_IN_SAME_ACS);
                         // 16 + 64 + 4 = 84, the end of the status of the first entry. The second
                         // entry has an empty user id, which must not shorten the entry.
                         e += 84;
                         p.driveid(e, 0, 1, 4, 3);
                         p.lockid(e + 4, 0);
                         p.lock_duration(e + 8, 10);
                         p.lock_pending(e + 12, 1);
                         p.userid(e + 16, "");
                         p.status(e + 80, STATUS_SUCCESS);
                       }},
                      {{4, COMMAND_QUERY_LOCK, EXT},
                       [&](Packet& p) {
                         unsigned b = p.body();
                         p.fixed();
                         p.status_rec(b, STATUS_SUCCESS, TYPE_NONE, {}, "");
                         p.type(b + 40, TYPE_PANEL);
                         p.count(b + 44, 2);
                         p.variable();
                         // Two entries are claimed but a single invalid line is expected, as in
                         // the vary row.
                         p.invalid_type();
                       }},
                  });
}

// Version 1 has the priority at 40, the count at 42 and two-byte CAP ids from 44. From version 2
// on a CAP mode stands at 44, which moves the count to 48 and the list to 52. Elements are 44
// bytes in both forms.
Row set_cap() {
  return make_row("set_cap", "",
                  {
                      {{1, COMMAND_SET_CAP, EXT},
                       [&](Packet& p) {
                         unsigned b = p.body();
                         p.fixed();
                         p.status_rec(b, STATUS_SUCCESS, TYPE_NONE, {}, "");
                         p.cap_priority(b + 40, 5);
                         p.count(b + 42, 2);
                         p.variable();
                         p.v0_capid(b + 44, 0, 1);
                         p.status_rec(b + 48, STATUS_SUCCESS, TYPE_CAP, {0, 1}, "0,1,0");
                         // 44 + 44 = 88 for the second CAP, with its record at 92. Its two
                         // identifier bytes again print with a zero third part.
                         p.v0_capid(b + 88, 0, 2);
                         p.status_rec(b + 92, STATUS_CAP_IN_USE, TYPE_CAP, {0, 2}, "0,2,0");
                       }},
                      {{4, COMMAND_SET_CAP, EXT},
                       [&](Packet& p) {
                         unsigned b = p.body();
                         p.fixed();
                         p.status_rec(b, STATUS_SUCCESS, TYPE_NONE, {}, "");
                         p.cap_priority(b + 40, 0xff);
                         // The expected name is passed in rather than derived from the number, so
                         // the row itself states which text belongs to which mode.
                         p.cap_mode(b + 44, 2, "CAP_MODE_MANUAL");
                         p.count(b + 48, 1);
                         p.variable();
                         p.capid(b + 52, 0, 1, 1);
                         p.status_rec(b + 56, STATUS_SUCCESS, TYPE_CAP, {0, 1, 1}, "0,1,1");
                       }},
                      {{2, COMMAND_SET_CAP, EXT},
                       [&](Packet& p) {
                         unsigned b = p.body();
                         p.fixed();
                         p.status_rec(b, STATUS_SUCCESS, TYPE_NONE, {}, "");
                         p.cap_priority(b + 40, 16);
                         // The modes 1, 2 and 3 have names in these rows; 4 lies just past them
                         // and must be reported as an invalid value.
                         p.cap_mode(b + 44, 4, "Invalid value");
                         p.count(b + 48, 0);
                       }},
                  });
}

// ---------------------------------------------------------------------------
// Queries.

// Fixed portion of a query response: status record and TYPE; the record
// names the queried TYPE, shown as its identifier text.
unsigned query_head(Packet& p, TYPE type, const std::string& shown) {
  // Returns the body start so that callers can place the list. The count is left out on purpose:
  // version 4 reports print the heading before the count, older ones after it, and the server and
  // media layouts differ again.
  unsigned b = p.body();
  p.fixed();
  // No identifier bytes are written although text may be expected: for some TYPEs the printer
  // shows a fixed text in place of an identifier.
  p.status_rec(b, STATUS_SUCCESS, type, {}, shown);
  p.type(b + 40, type);
  return b;
}

// Status record and TYPE for the queries whose record names no identifier.
unsigned query_head_none(Packet& p, TYPE type) {
  // Same positions as query_head(), but the record has TYPE_NONE and an empty identifier. The
  // queried TYPE then appears just in the field at 40, and that field is what selects the list
  // layout.
  unsigned b = p.body();
  p.fixed();
  p.status_rec(b, STATUS_SUCCESS, TYPE_NONE, {}, "");
  p.type(b + 40, type);
  return b;
}

// Writes one 20-byte version 4 drive entry: drive id, volume id at 4, drive type in the byte
// behind it at 11, state at 12 and status at 16. An empty volume id leaves its bytes zero. Also
// used for the drives nested in mount and mount scratch entries, so a change here affects all
// three lists.
void drive_v4(Packet& p, unsigned e, int drive, const std::string& vol, int drive_type, STATE state, STATUS s) {
  p.driveid(e, 0, 1, 10, drive);
  p.volid(e + 4, vol);
  p.drive_type(e + 11, drive_type);
  p.state(e + 12, state);
  p.status(e + 16, s);
}

// Older drive entry, also 20 bytes but with the state at 4 ahead of the volume id at 8, and no
// drive type: the byte at 15 is padding. As the size is equal, reading it with the version 4
// layout would give wrong fields rather than wrong positions for the next entry.
void drive_v2(Packet& p, unsigned e, int drive, STATE state, const std::string& vol, STATUS s) {
  p.driveid(e, 0, 1, 10, drive);
  p.state(e + 4, state);
  p.volid(e + 8, vol);
  p.status(e + 16, s);
}

// One packet per TYPE of the version 4 query. Except for the server and the media information, the
// heading comes first, then the count at 44 and the entries from 48; this is the reverse of the
// heading and count order in query_v0_v3().
Row query_v4() {
  return make_row("query_v4", "",
                  {
                      // The server record has no count and stands at body offset 44.
                      {{4, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned b = query_head(p, TYPE_STORAGE_SERVER, "");
                         p.variable();
                         p.state(b + 44, STATE_RUN);
                         // The count of free cells is signed, and -1 covers the negative side.
                         p.freecells(b + 48, -1);
                         // Ten counts in report order, current before pending in each row. They
                         // all differ, so two counts exchanged in the report would be noticed.
                         p.req_summary(b + 52, {1, 2, 3, 4, 5, 6, 7, 8, 9, 65535});
                       }},
                      {{4, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned b = query_head_none(p, TYPE_ACS);
                         p.variable();
                         p.count(b + 44, 2);
                         for (unsigned i = 0; i < 2; ++i) {
                           // An ACS entry is 36 bytes: id, state and free cells with four bytes
                           // each, 20 for the ten two-byte counts and four for the status, so the
                           // entries are at b + 48 and b + 84.
                           unsigned e = b + 48 + 36 * i;
                           p.acs(e, static_cast<int>(i));
                           p.state(e + 4, STATE_ONLINE);
                           p.freecells(e + 8, 1000 + static_cast<int32_t>(i));
                           p.req_summary(e + 12, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
                           p.status(e + 32, STATUS_SUCCESS);
                         }
                       }},
                      {{4, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned b = query_head_none(p, TYPE_LSM);
                         p.variable();
                         p.count(b + 44, 1);
                         unsigned e = b + 48;
                         p.lsmid(e, 0, 1);
                         p.state(e + 4, STATE_OFFLINE_PENDING);
                         p.freecells(e + 8, 0);
                         // The zeros between the numbers tell the two columns apart: the current
                         // counts are all 0 and the pending ones run from 1 to 5.
                         p.req_summary(e + 12, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5});
                         p.status(e + 32, STATUS_LSM_OFFLINE);
                       }},
                      {{4, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned b = query_head_none(p, TYPE_CAP);
                         p.variable();
                         p.count(b + 44, 1);
                         unsigned e = b + 48;
                         p.capid(e, 0, 1, 2);
                         // In a CAP entry the status comes directly behind the id and not at the
                         // end; priority, size, state and mode follow it.
                         p.status(e + 4, STATUS_CAP_AVAILABLE);
                         p.cap_priority(e + 8, 9);
                         p.cap_size(e + 10, 21);
                         p.state(e + 12, STATE_ONLINE);
                         p.cap_mode(e + 16, 1, "CAP_MODE_AUTOMATIC");
                       }},
                      {{4, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned b = query_head_none(p, TYPE_DRIVE);
                         p.variable();
                         p.count(b + 44, 2);
                         drive_v4(p, b + 48, 1, "DRV001", 0, STATE_ONLINE, STATUS_DRIVE_IN_USE);
                         // 48 + 20 = 68. This drive holds no volume, so an empty volume id is
                         // expected, and its status stays at entry offset 16.
                         drive_v4(p, b + 68, 2, "", 0xfd, STATE_OFFLINE, STATUS_DRIVE_AVAILABLE);
                       }},
                      // The second mount entry starts 3316 bytes after the first.
                      {{4, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned b = query_head_none(p, TYPE_MOUNT);
                         p.variable();
                         p.count(b + 44, 2);
                         unsigned e = b + 48;
                         p.volid(e, "MNT001");
                         p.status(e + 8, STATUS_SUCCESS);
                         p.count(e + 12, 2);
                         drive_v4(p, e + 16, 1, "", 0, STATE_ONLINE, STATUS_DRIVE_AVAILABLE);
                         drive_v4(p, e + 36, 2, "", 1, STATE_ONLINE, STATUS_DRIVE_AVAILABLE);
                         // The step does not depend on the drive count: 16 bytes in front of the
                         // drives plus room for 165 drives of 20 bytes make 3316. The second entry
                         // is at packet offset 276 + 3316 = 3592, and the gap between stays zero.
                         e += 3316;
                         p.volid(e, "MNT002");
                         p.status(e + 8, STATUS_VOLUME_NOT_IN_LIBRARY);
                         p.count(e + 12, 1);
                         drive_v4(p, e + 16, 3, "", 0, STATE_ONLINE, STATUS_DRIVE_AVAILABLE);
                       }},
                      {{4, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned b = query_head_none(p, TYPE_VOLUME);
                         p.variable();
                         p.count(b + 44, 3);
                         // Volume entries are 24 bytes: id, media type at 7, location kind at 8,
                         // the place itself in the 8 bytes from 12, and the status at 20. The kind
                         // decides whether the place is read as a cell id or as a drive id.
                         unsigned e = b + 48;
                         p.volid(e, "VOL010");
                         p.media_type(e + 7, 1);
                         p.location(e + 8, 1, "LOCATION_CELL");
                         p.cellid(e + 12, 0, 1, 2, 3, 4);
                         p.status(e + 20, STATUS_VOLUME_HOME);
                         e += 24;
                         p.volid(e, "VOL011");
                         p.media_type(e + 7, 0xff);
                         p.location(e + 8, 2, "LOCATION_DRIVE");
                         p.driveid(e + 12, 0, 1, 10, 0);
                         p.status(e + 20, STATUS_VOLUME_IN_DRIVE);
                         e += 24;
                         p.volid(e, "VOL012");
                         p.media_type(e + 7, 2);
                         // Kind 3 is neither cell nor drive. Two texts are expected for it, one
                         // for the field itself and one in the spot where the place would be
                         // shown.
                         p.location(e + 8, 3, "Invalid value");
                         p.u8(e + 12, 7);
                         p.literal("Invalid location type\n");
                         // The status keeps its offset of 20 even when the place cannot be
                         // decoded, so one bad location must not end or shift the entry.
                         p.status(e + 20, STATUS_VOLUME_IN_TRANSIT);
                       }},
                      {{4, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned b = query_head_none(p, TYPE_PORT);
                         p.variable();
                         p.count(b + 44, 1);
                         p.portid(b + 48, 0, 1);
                         p.state(b + 52, STATE_ONLINE);
                         p.status(b + 56, STATUS_SUCCESS);
                       }},
                      {{4, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned b = query_head_none(p, TYPE_KOSAN_REQUEST);
                         p.variable();
                         p.count(b + 44, 1);
                         p.msgid(b + 48, 77);
                         p.command(b + 52, COMMAND_MOUNT);
                         p.status(b + 56, STATUS_PENDING);
                       }},
                      {{4, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned b = query_head_none(p, TYPE_SCRATCH);
                         p.variable();
                         p.count(b + 44, 1);
                         // The media type at 7 pushes the five-byte cell id to 8, and the pool id
                         // then stands at 16 behind three bytes of padding. In version 3 the cell
                         // id starts at 7 and everything after it is four bytes earlier.
                         unsigned e = b + 48;
                         p.volid(e, "SCR200");
                         p.media_type(e + 7, 3);
                         p.cellid(e + 8, 0, 1, 5, 6, 7);
                         p.poolid(e + 16, 4);
                         p.status(e + 20, STATUS_VOLUME_HOME);
                       }},
                      {{4, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned b = query_head_none(p, TYPE_POOL);
                         p.variable();
                         p.count(b + 44, 1);
                         unsigned e = b + 48;
                         p.poolid(e, 4);
                         p.volume_count(e + 4, 123);
                         p.low_water_mark(e + 8, 5);
                         p.high_water_mark(e + 12, 500);
                         p.pool_attr(e + 16, 1);
                         p.status(e + 20, STATUS_POOL_LOW_WATER);
                       }},
                      {{4, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned b = query_head_none(p, TYPE_MOUNT_SCRATCH);
                         p.variable();
                         p.count(b + 44, 1);
                         unsigned e = b + 48;
                         p.poolid(e, 6);
                         p.status(e + 4, STATUS_SUCCESS);
                         // This count belongs to the drives nested in the entry, which follow from
                         // 12 in steps of 20; the outer count at b + 44 is the number of pools.
                         p.count(e + 8, 2);
                         drive_v4(p, e + 12, 4, "", 0, STATE_ONLINE, STATUS_DRIVE_AVAILABLE);
                         drive_v4(p, e + 32, 5, "", 2, STATE_ONLINE, STATUS_DRIVE_AVAILABLE);
                       }},
                      {{4, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned b = query_head_none(p, TYPE_CLEAN);
                         p.variable();
                         p.count(b + 44, 1);
                         unsigned e = b + 48;
                         p.volid(e, "CLN010");
                         p.media_type(e + 7, 4);
                         p.cellid(e + 8, 0, 1, 8, 9, 10);
                         // The cell id covers offsets 8 to 12, so the two-byte usage limit is
                         // aligned to 14 and the current usage stands at 16.
                         p.max_use(e + 14, 100);
                         p.cur_use(e + 16, 42);
                         p.status(e + 20, STATUS_VOLUME_HOME);
                       }},
                      // Media information block at body offset 44; the maximum cleaning usage
                      // of a media type is not shown.
                      {{4, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned b = query_head(p, TYPE_MIXED_MEDIA_INFO, "noformatforTYPE_mixed_media_info");
                         p.variable();
                         // The block holds two tables of fixed size. The media table has its count
                         // at the start and 40-byte entries from 4; the drive table has its count
                         // at 1684, which is 4 + 42 * 40, and its entries from 1686.
                         unsigned m = b + 44;
                         p.count(m, 2);
                         unsigned e = m + 4;
                         p.media_type(e, 1);
                         p.media_type_name(e + 1, "3480");
                         p.clean_cart_cap(e + 12, 3, "CLN_CART_ALWAYS");
                         // Present in the trace without an expected line, so a report that did
                         // print this value would differ from the golden text.
                         p.u32(e + 16, 500);
                         p.count(e + 20, 2);
                         p.drive_type(e + 22, 0);
                         p.drive_type(e + 23, 0xff);
                         // 22 bytes in front of the drive types plus 18 one-byte types make an
                         // entry of 40 bytes, however many of the types are in use.
                         e += 40;
                         p.media_type(e, 2);
                         // Eleven characters fill the name from entry offset 1 to 11, leaving no
                         // zero byte at its end. The next field starts at 12, so the printer has
                         // to stop at the width of the field.
                         p.media_type_name(e + 1, "NAMEOF11CHR");
                         p.clean_cart_cap(e + 12, 4, "Invalid value");
                         // No compatible drive types: the count is shown and no type line may
                         // follow it.
                         p.count(e + 20, 0);
                         p.count(m + 1684, 1);
                         // The drive table does not move with the number of media entries: two are
                         // in use here, and it still begins 1684 bytes into the block. Its entries
                         // hold a type, an 11-byte name, a count at 12 and the media types from
                         // 14.
                         e = m + 1686;
                         p.drive_type(e, 0);
                         p.drive_type_name(e + 1, "QX1");
                         p.count(e + 12, 3);
                         p.media_type(e + 14, 1);
                         p.media_type(e + 15, 2);
                         p.media_type(e + 16, 0xfd);
                       }},
                      // A TYPE without a version 4 list: the heading alone.
                      {{4, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         query_head(p, TYPE_VOLUME_RANGE, "noformatforTYPE_volume_range");
                         p.variable();
                         // A nonzero number where other TYPEs have their count. No line is
                         // expected for it, so the decoder must not read a count for a TYPE that
                         // has no list.
                         p.u16(p.body() + 44, 3);
                       }},
                      // Negative versions take the version 4 layout.
                      {{-2, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         // The heading is expected before the count, as for version 4; taken as an
                         // older version, this packet would print them the other way round.
                         unsigned b = query_head_none(p, TYPE_PORT);
                         p.variable();
                         p.count(b + 44, 1);
                         p.portid(b + 48, 1, 2);
                         p.state(b + 52, STATE_OFFLINE);
                         p.status(b + 56, STATUS_PORT_FAILURE);
                       }},
                  });
}

// Query lists of versions 0 to 3: a count at 44 and the entries from 48.
Row query_v0_v3() {
  // Writes the fixed portion with the count, then the heading, and returns the packet offset of
  // the first entry: 120 for a version 0 packet, 276 behind the extended header. Called with a
  // count but no entries, it describes a TYPE that prints the heading alone.
  auto head = [](Packet& p, TYPE type, unsigned count) {
    unsigned b = query_head_none(p, type);
    p.count(b + 44, count);
    if (count != 0) p.variable();
    return b + 48;
  };
  return make_row("query_v0_v3", "",
                  {
                      {{0, COMMAND_QUERY, 0},
                       [&](Packet& p) {
                         unsigned e = head(p, TYPE_CAP, 2);
                         p.v0_capid(e, 0, 1);
                         p.status(e + 4, STATUS_CAP_AVAILABLE);
                         // Version 0 CAP entries are 8 bytes, a two-byte id padded to four and the
                         // status. Version 1 appends priority and size for 12 bytes, version 2
                         // state and mode for 20.
                         p.v0_capid(e + 8, 0, 2);
                         p.status(e + 12, STATUS_CAP_IN_USE);
                       }},
                      {{1, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned e = head(p, TYPE_CAP, 2);
                         p.v0_capid(e, 0, 1);
                         p.status(e + 4, STATUS_CAP_AVAILABLE);
                         p.cap_priority(e + 8, 3);
                         p.cap_size(e + 10, 40);
                         // Priority at 8 and size at 10 make the version 1 entry 12 bytes long,
                         // where version 0 steps by 8.
                         e += 12;
                         p.v0_capid(e, 1, 1);
                         p.status(e + 4, STATUS_SUCCESS);
                         p.cap_priority(e + 8, 0);
                         p.cap_size(e + 10, 14);
                       }},
                      {{2, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned e = head(p, TYPE_CAP, 1);
                         p.capid(e, 0, 1, 1);
                         p.status(e + 4, STATUS_CAP_AVAILABLE);
                         p.cap_priority(e + 8, 16);
                         p.cap_size(e + 10, 21);
                         p.state(e + 12, STATE_ONLINE);
                         p.cap_mode(e + 16, 3, "CAP_MODE_SAME");
                       }},
                      {{3, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned e = head(p, TYPE_DRIVE, 2);
                         drive_v2(p, e, 1, STATE_ONLINE, "DRV100", STATUS_DRIVE_IN_USE);
                         drive_v2(p, e + 20, 2, STATE_OFFLINE, "", STATUS_DRIVE_AVAILABLE);
                       }},
                      {{3, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned e = head(p, TYPE_STORAGE_SERVER, 1);
                         // In older versions the server state is an ordinary list entry behind a
                         // count, at body offset 48; version 4 has no count and puts it at 44.
                         // There is no status behind the summary in either form.
                         p.state(e, STATE_RUN);
                         p.freecells(e + 4, 2048);
                         p.req_summary(e + 8, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
                       }},
                      {{0, COMMAND_QUERY, 0},
                       [&](Packet& p) {
                         unsigned e = head(p, TYPE_ACS, 1);
                         p.acs(e, 5);
                         p.state(e + 4, STATE_IDLE);
                         p.freecells(e + 8, 17);
                         p.req_summary(e + 12, {1, 0, 1, 0, 1, 0, 1, 0, 1, 0});
                         p.status(e + 32, STATUS_SUCCESS);
                       }},
                      {{1, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned e = head(p, TYPE_LSM, 1);
                         p.lsmid(e, 5, 1);
                         p.state(e + 4, STATE_ONLINE);
                         p.freecells(e + 8, 3);
                         p.req_summary(e + 12, {0, 0, 0, 0, 0, 0, 0, 0, 2, 1});
                         p.status(e + 32, STATUS_SUCCESS);
                       }},
                      // Older volume entries have padding where version 4 has the media type.
                      {{2, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned e = head(p, TYPE_VOLUME, 2);
                         p.volid(e, "VOL100");
                         // A nonzero byte in the padding, without an expected line: a decoder that
                         // used the version 4 layout here would print a media type and fail the
                         // comparison.
                         p.u8(e + 7, 9);
                         p.location(e + 8, 1, "LOCATION_CELL");
                         p.cellid(e + 12, 1, 0, 2, 3, 4);
                         p.status(e + 20, STATUS_VOLUME_HOME);
                         e += 24;
                         p.volid(e, "VOL101");
                         // The byte at 7 is left zero in this entry, and the location kind at 8
                         // selects a drive id, as it does in version 4.
                         p.location(e + 8, 2, "LOCATION_DRIVE");
                         p.driveid(e + 12, 1, 0, 1, 1);
                         p.status(e + 20, STATUS_VOLUME_IN_DRIVE);
                       }},
                      {{3, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned e = head(p, TYPE_SCRATCH, 2);
                         p.volid(e, "SCR300");
                         // Without a media type the cell id follows the 7-byte volume id directly.
                         // Its five bytes end at 12, where the pool id begins, so the entry is 20
                         // bytes long against 24 in version 4.
                         p.cellid(e + 7, 0, 1, 2, 3, 4);
                         p.poolid(e + 12, 9);
                         p.status(e + 16, STATUS_VOLUME_HOME);
                         e += 20;
                         p.volid(e, "SCR301");
                         p.cellid(e + 7, 0, 1, 2, 3, 5);
                         p.poolid(e + 12, 9);
                         p.status(e + 16, STATUS_VOLUME_HOME);
                       }},
                      {{2, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned e = head(p, TYPE_POOL, 1);
                         p.poolid(e, 0);
                         // The largest 32-bit value, which a signed reading would show as -1.
                         p.volume_count(e + 4, 4294967295u);
                         p.low_water_mark(e + 8, 0);
                         p.high_water_mark(e + 12, 1);
                         p.pool_attr(e + 16, 0);
                         p.status(e + 20, STATUS_SUCCESS);
                       }},
                      {{3, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned e = head(p, TYPE_PORT, 1);
                         p.portid(e, 0, 0);
                         p.state(e + 4, STATE_ONLINE);
                         p.status(e + 8, STATUS_SUCCESS);
                       }},
                      {{2, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned e = head(p, TYPE_KOSAN_REQUEST, 1);
                         p.msgid(e, 12);
                         p.command(e + 4, COMMAND_EJECT);
                         p.status(e + 8, STATUS_CURRENT);
                       }},
                      {{3, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned e = head(p, TYPE_MOUNT_SCRATCH, 1);
                         p.poolid(e, 6);
                         p.status(e + 4, STATUS_SUCCESS);
                         p.count(e + 8, 2);
                         drive_v2(p, e + 12, 4, STATE_ONLINE, "", STATUS_DRIVE_AVAILABLE);
                         drive_v2(p, e + 32, 5, STATE_ONLINE, "", STATUS_DRIVE_AVAILABLE);
                       }},
                      {{3, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned e = head(p, TYPE_CLEAN, 1);
                         p.volid(e, "CLN100");
                         p.cellid(e + 7, 0, 1, 8, 9, 10);
                         // The cell id from 7 ends at 12, so both usage counts and the status are
                         // earlier than in version 4, where they stand at 14, 16 and 20.
                         p.max_use(e + 12, 50);
                         p.cur_use(e + 14, 49);
                         p.status(e + 16, STATUS_VOLUME_HOME);
                       }},
                      // No older list for the media information: the heading alone.
                      {{3, COMMAND_QUERY, EXT}, [&](Packet& p) { head(p, TYPE_MIXED_MEDIA_INFO, 1); }},
                      {{2, COMMAND_QUERY, EXT}, [&](Packet& p) { head(p, TYPE_DRIVE, 0); }},
                  });
}

// Older mount entries are 3516 bytes; the second one stands near the end of
// the buffer.
Row query_mount_v2() {
  return make_row("query_mount_v2", "",
                  {
                      {{2, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned b = query_head_none(p, TYPE_MOUNT);
                         p.count(b + 44, 2);
                         p.variable();
                         unsigned e = b + 48;
                         p.volid(e, "MNT100");
                         p.status(e + 8, STATUS_SUCCESS);
                         p.count(e + 12, 1);
                         drive_v2(p, e + 16, 1, STATE_ONLINE, "", STATUS_DRIVE_AVAILABLE);
                         // 16 bytes in front plus room for 175 drives of 20 bytes make 3516. The
                         // entry starts at 276 + 3516 = 3792, and its one drive ends at 3828,
                         // still inside the 4096 bytes.
                         e += 3516;  // 3792
                         p.volid(e, "MNT101");
                         p.status(e + 8, STATUS_SUCCESS);
                         p.count(e + 12, 1);
                         drive_v2(p, e + 16, 2, STATE_ONLINE, "", STATUS_DRIVE_AVAILABLE);
                       }},
                  });
}

// Counts that run past the buffer: lists end at the last element that fits
// in the 4096 bytes; bytes the trace does not carry read as zero.
Row lying_counts() {
  // Each packet claims more elements than its list can hold. The loop limits below are worked out
  // from the offsets, so they have to be recalculated when a layout or the buffer size changes.
  // Elements beyond the written bytes are expected through line(), which states a report line
  // without putting anything into the packet.
  return make_row("lying_counts", "-s",
                  {
                      // Three mount entries claimed: the second one's 100 drives are cut at
                      // the buffer's end (24 fit), the third would start past it.
                      {{4, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned b = query_head_none(p, TYPE_MOUNT);
                         p.variable();
                         p.count(b + 44, 3);
                         unsigned e = b + 48;
                         p.volid(e, "LIE001");
                         p.status(e + 8, STATUS_SUCCESS);
                         p.count(e + 12, 0);
                         // The third entry would start at 3592 + 3316 = 6908, beyond the 4096
                         // bytes, so nothing is expected for it although the count says 3.
                         e += 3316;  // 3592
                         p.volid(e, "LIE002");
                         p.status(e + 8, STATUS_SUCCESS);
                         p.count(e + 12, 100);
                         drive_v4(p, e + 16, 1, "", 0, STATE_ONLINE, STATUS_DRIVE_AVAILABLE);
                         // The drives start at 3592 + 16 = 3608, which leaves 488 bytes: 24
                         // entries of 20 bytes fit and end at 4088, and a 25th would need 4108.
                         // Drive 0 is written above, so the loop covers 1 to 23.
                         for (unsigned j = 1; j < 24; ++j) {
                           unsigned d = e + 16 + 20 * j;
                           p.line("drive_id", d, 4, "0,0,0,0");
                           p.line("volume_id", d + 4, 7, "");
                           p.line("drive_type", d + 11, 1, "0");
                           // A zero state has no name and prints as its number, while a zero
                           // status is shown as STATUS_SUCCESS.
                           p.line("state", d + 12, 4, "code 0");
                           p.line("status", d + 16, 4, "STATUS_SUCCESS");
                         }
                       }},
                      // An eject count of 65535 with one volume in the trace: 79 elements of
                      // 48 bytes fit from packet offset 276.
                      {{4, COMMAND_EJECT, EXT},
                       [&](Packet& p) {
                         unsigned b = p.body();
                         p.fixed();
                         p.status_rec(b, STATUS_SUCCESS, TYPE_NONE, {}, "");
                         p.capid(b + 40, 0, 0, 0);
                         p.count(b + 44, 65535);
                         p.variable();
                         vol_status(p, b + 48, "LIE003", STATUS_SUCCESS);
                         // (4096 - 276) / 48 is 79 with 28 bytes left over, so a volume that fits
                         // just in part is not shown. Element 0 is the one written above.
                         for (unsigned i = 1; i < 79; ++i) {
                           unsigned e = b + 48 + 48 * i;
                           p.line("volume_id", e, 7, "");
                           p.zero_status_rec(e + 8);
                         }
                       }},
                      // A media type claiming 30 compatible drive types (room for 18): the
                      // count is followed into the next entry, within the buffer.
                      {{4, COMMAND_QUERY, EXT},
                       [&](Packet& p) {
                         unsigned b = query_head(p, TYPE_MIXED_MEDIA_INFO, "noformatforTYPE_mixed_media_info");
                         p.variable();
                         unsigned m = b + 44;
                         p.count(m, 1);
                         unsigned e = m + 4;
                         p.media_type(e, 1);
                         p.media_type_name(e + 1, "LIE");
                         p.clean_cart_cap(e + 12, 1, "CLN_CART_NEVER");
                         p.count(e + 20, 30);
                         for (unsigned i = 0; i < 30; ++i) {
                           // The first 18 types fill the entry up to its end at 40. Types 18 to 29
                           // are read from the place of a second entry, which was not written, so
                           // zeros are expected for them.
                           if (i < 18) {
                             p.drive_type(e + 22 + i, static_cast<int>(i));
                           } else {
                             p.line("drive_type", e + 22 + i, 1, "0");
                           }
                         }
                         // The drive table is still looked for at its fixed offset, so the
                         // oversized count in the media table must not move it. Writing its count
                         // also carries the trace up to this point.
                         p.count(m + 1684, 0);
                       }},
                      // A lying count in a packet of version 0: the list from packet offset
                      // 120 is cut as well (12-byte port statuses, 331 fit).
                      {{0, COMMAND_QUERY, 0},
                       [&](Packet& p) {
                         unsigned b = query_head_none(p, TYPE_PORT);
                         p.count(b + 44, 40000);
                         p.variable();
                         // The list starts at 72 + 48 = 120, and (4096 - 120) / 12 gives 331 whole
                         // entries, the last one ending at 4092. Behind the extended header fewer
                         // would fit, so the limit has to follow the real start of the list.
                         for (unsigned i = 0; i < 331; ++i) {
                           unsigned e = b + 48 + 12 * i;
                           if (i == 0) {
                             p.portid(e, 0, 1);
                             p.state(e + 4, STATE_ONLINE);
                             p.status(e + 8, STATUS_SUCCESS);
                           } else {
                             p.line("port_id", e, 2, "0,0");
                             p.line("state", e + 4, 4, "code 0");
                             p.line("status", e + 8, 4, "STATUS_SUCCESS");
                           }
                         }
                       }},
                  });
}

// The short report of a few bodies.
Row short_report() {
  // The packets use the same layouts as in the long rows; the short form comes from main, which
  // sees the "-s" option and passes the choice to expected(). A mount and a query lock response
  // cover a body without portions and one with both.
  return make_row("short_report", "-s",
                  {
                      {{4, COMMAND_MOUNT, EXT},
                       [&](Packet& p) {
                         unsigned b = p.body();
                         p.status_rec(b, STATUS_SUCCESS, TYPE_DRIVE, {0, 1, 10, 3}, "0,1,10,3");
                         p.volid(b + 40, "ABC123");
                         p.driveid(b + 47, 0, 1, 10, 3);
                       }},
                      {{4, COMMAND_QUERY_LOCK, EXT, false},
                       [&](Packet& p) {
                         // The drive entry has the layout used in locks(): the user id at 16 and
                         // the status at 80.
                         unsigned b = p.body();
                         p.fixed();
                         p.status_rec(b, STATUS_SUCCESS, TYPE_NONE, {}, "");
                         p.type(b + 40, TYPE_DRIVE);
                         p.count(b + 44, 1);
                         p.variable();
                         unsigned e = b + 48;
                         p.driveid(e, 0, 1, 4, 2);
                         p.lockid(e + 4, 7);
                         p.lock_duration(e + 8, 60);
                         p.lock_pending(e + 12, 0);
                         p.userid(e + 16, "holder");
                         p.status(e + 80, STATUS_SUCCESS);
                       }},
                  });
}

// The ADI form in the short report: the body moves with the header.
Row short_adi() {
  // Combines both options, so the offsets of the longer header and the short line format are
  // checked together. The packet needs adi set to match "-a".
  return make_row("short_adi", "-s -a",
                  {
                      {{2, COMMAND_DELETE_POOL, EXT, true},
                       [&](Packet& p) {
                         // 96 + 168 = 264. The count is then at 304, the pool id at 308 and its
                         // record at 312.
                         unsigned b = p.body();  // 264
                         p.fixed();
                         p.status_rec(b, STATUS_SUCCESS, TYPE_NONE, {}, "");
                         p.count(b + 40, 1);
                         p.variable();
                         p.poolid(b + 44, 8);
                         p.status_rec(b + 48, STATUS_SUCCESS, TYPE_POOL, {0, 0, 0, 8}, "8");
                       }},
                  });
}

// Replaces a file that exists already. Binary mode keeps each newline as a single byte on every
// platform, so the golden files do not depend on where they are generated. If the file cannot be
// opened, the stream is in a failed state, the output does nothing and the result is false.
bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

// Returns 2 for a wrong number of arguments, 1 when a file cannot be written and 0 otherwise. The
// folder has to exist, because opening a file does not create it.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  // The order here is the order of the lines in TESTLIST. A new row function has to be added to
  // this list, otherwise no files are written for it.
  const std::vector<Row> rows = {simple_v4(),   simple_v0(),      eject_enter(),  audit(),        vary(),
                                 pools(false),  pools(true),      locks(),        set_cap(),      query_v4(),
                                 query_v0_v3(), query_mount_v2(), lying_counts(), short_report(), short_adi()};
  std::string list =
      "# Golden rows of the response decoder: <name> [options]. Each row has\n"
      "# <name>.trc (input) and <name>.out (the expected response bodies).\n";
  for (const Row& row : rows) {
    // True for "-s" and "-s -a", false for "" and "-a". This affects the expected text alone; the
    // trace is the same for both report forms.
    const bool short_report = row.options.find('s') != std::string::npos;
    std::string trace;
    std::string expected;
    // Trace and expected text grow in the same loop, so the n-th expected section belongs to the
    // n-th packet of the trace.
    for (const Packet& p : row.packets) {
      trace += p.trace();
      expected += p.expected(short_report);
    }
    // The first failure ends the run before TESTLIST is written. Files of earlier rows stay in the
    // folder, and an older TESTLIST there is left as it was.
    if (!write_file(dir + "/" + row.name + ".trc", trace) || !write_file(dir + "/" + row.name + ".out", expected)) {
      std::fprintf(stderr, "cannot write row %s\n", row.name.c_str());
      return 1;
    }
    // Rows without options get no trailing blank: "audit" stands alone on its line, while
    // "short_adi" is followed by "-s -a".
    list += row.name + (row.options.empty() ? "" : " " + row.options) + "\n";
  }
  // Written last, when the files of all rows are in place, so each name in the new list has its
  // trace and its expected output.
  return write_file(dir + "/TESTLIST", list) ? 0 : 1;
}
