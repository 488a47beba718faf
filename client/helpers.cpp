// Display and check helpers of the test driver.
//
// A display helper (st_show_) prints one line per field, labelled with the
// running test's name. A check helper (st_chk_) compares each field with the
// value the prepared test server returns and prints a line for every
// difference and nothing for a match; it never ends the test. Every helper
// returns its first argument.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "apiprobe.h"
#include "values.h"

namespace apiprobe {

namespace {

// Text of a fixed-size character field that need not be NUL-terminated.
template <std::size_t N>
struct st_text {
  // One byte more than the field, so a field filled to its last byte still gets a terminator.
  char text[N + 1];
  // Taking the array by reference lets the compiler deduce N, so callers write st_text(field)
  // without a size. All N bytes are copied, but string functions stop at the first NUL among them.
  explicit st_text(const char (&field)[N]) {
    std::memcpy(text, field, N);
    text[N] = '\0';
  }
  // The pointer is valid only as long as the object. In a call such as printf(...,
  // st_text(field).c_str()) the temporary lives until the whole call has finished, which is long
  // enough; storing the pointer for later use would not be.
  const char* c_str() const { return text; }
};

// The caller supplies the buffer, so two labels can be held at once, as chk_vol_info needs for its
// got and expected texts. The returned pointer is that same buffer.
const char* st_label(const VOLID& vol_id, char (&buffer)[EXTERNAL_LABEL_SIZE + 1]) {
  std::memcpy(buffer, vol_id.external_label, EXTERNAL_LABEL_SIZE);
  buffer[EXTERNAL_LABEL_SIZE] = '\0';
  return buffer;
}

}  // namespace

// --- Name helpers -----------------------------------------------------------

const char* reqtostr(int request_kind) {
  // Used for unknown kinds only; the next unknown kind overwrites it, so two such results cannot
  // be used in one printf.
  static char buffer[32];
  // The position is the request row number that show_requests passes in, so the order must match
  // the rows of the request summary. The names are padded to eight characters to keep the printed
  // columns aligned.
  static const char* const names[] = {"   AUDIT", "   MOUNT", "DISMOUNT", "   ENTER", "   EJECT"};
  if (request_kind >= 0 && request_kind < 5) return names[request_kind];
  std::snprintf(buffer, sizeof buffer, "Unknown: %d", request_kind);
  return buffer;
}

// Known types return string literals that stay valid, while an unknown one returns a static buffer
// that the next unknown type overwrites.
const char* rttostr(int response_type) {
  static char buffer[32];
  switch (response_type) {
    case RT_ACKNOWLEDGE: return "RT_ACKNOWLEDGE";
    case RT_INTERMEDIATE: return "RT_INTERMEDIATE";
    case RT_FINAL: return "RT_FINAL";
    default: break;
  }
  std::snprintf(buffer, sizeof buffer, "RT_Unknown: %d", response_type);
  return buffer;
}

// Version 4 gives "<VERSION4>", while 5 or -1 gives "<BAD>". Each call writes the same static
// buffer, so a result must be used before the next call.
const char* decode_vers(int version) {
  static char buffer[16];
  if (version >= 0 && version <= 4)
    std::snprintf(buffer, sizeof buffer, "<VERSION%d>", version);
  else
    std::snprintf(buffer, sizeof buffer, "<BAD>");
  return buffer;
}

namespace {

// One row of a decoding table: a bit mask and the name printed when that bit is set.
struct st_bit_name {
  uint32_t bit;
  const char* name;
};

// "<" and the names of the set bits, each with a trailing bar; "BAD " when
// none of the named bits is set; the last character then becomes ">".
void st_decode_bits(uint32_t value, const st_bit_name* bits, int n, char* out, std::size_t size) {
  // Zero needs its own answer; without this branch it would fall through to the "BAD " case below
  // and could not be told from a value with unknown bits.
  if (value == 0) {
    std::snprintf(out, size, "<NONE>");
    return;
  }
  std::size_t used = 0;
  // snprintf returns the length it wanted to write, not what it wrote, so used is held at size - 1
  // at most. Once the buffer is full, later calls have one byte left and write just the
  // terminator. The size must therefore be at least 1.
  auto append = [&](const char* text) {
    int w = std::snprintf(out + used, size - used, "%s", text);
    if (w > 0) used = std::min(size - 1, used + static_cast<std::size_t>(w));
  };
  append("<");
  // Remembers whether a table entry matched. Unknown bits show up as BAD only when no known bit is
  // set; beside a known bit they are left out without notice.
  bool named = false;
  for (int i = 0; i < n; ++i) {
    if ((value & bits[i].bit) != 0) {
      append(bits[i].name);
      append("|");
      named = true;
    }
  }
  if (!named) append("BAD ");
  // Replaces the trailing bar or space. With FORCE and READONLY set, "<FORCE|READONLY|" becomes
  // "<FORCE|READONLY>"; with unknown bits alone, "<BAD " becomes "<BAD>".
  if (used > 0) out[used - 1] = '>';
}

}  // namespace

// Because both decoders write here, a result lasts only until either is called again. show_ack_res
// therefore prints the message options and the extended options in separate printf calls.
static char str_buffer[80];  // decode_mopts and decode_eopts
// A mode text and a priority text cannot be held together through these pointers; chk_cap_misc
// copies each one out before asking for the next.
static char str[80];         // cap_mode_text and cap_priority_text

// The names come out in table order, not in the order of the bit values. With all five set the
// text is 50 characters long, which fits the 80-byte buffer.
const char* decode_mopts(unsigned char options) {
  static const st_bit_name bits[] = {{FORCE, "FORCE"},
                                     {INTERMEDIATE, "INTERMEDIATE"},
                                     {ACKNOWLEDGE, "ACKNOWLEDGE"},
                                     {READONLY, "READONLY"},
                                     {EXTENDED, "EXTENDED"}};
  // The 5 is the number of table rows and must change with the table, since the decoder gets only
  // a pointer and cannot count them.
  st_decode_bits(options, bits, 5, str_buffer, sizeof str_buffer);
  return str_buffer;
}

const char* decode_eopts(uint32_t options) {
  static const st_bit_name bits[] = {{WAIT, "WAIT"},       {RESET, "RESET"},
                                     {VIRTUAL, "VIRTUAL"}, {CONTINUOUS, "CONTINUOUS"},
                                     {RANGE, "RANGE"},     {CLEAN_DRIVE, "CLEAN_DRIVE"}};
  // The 6 must match the table above. All six names together take 49 characters, so the shared
  // buffer has room to spare.
  st_decode_bits(options, bits, 6, str_buffer, sizeof str_buffer);
  return str_buffer;
}

const char* cap_mode_text(CAP_MODE mode) {
  // The switch has no default, so a value outside the enumerators listed keeps this text.
  const char* name = "CAP_MODE_UNKNOWN";
  switch (mode) {
    case CAP_MODE_FIRST: name = "CAP_MODE_FIRST"; break;
    case CAP_MODE_AUTOMATIC: name = "CAP_MODE_AUTOMATIC"; break;
    case CAP_MODE_MANUAL: name = "CAP_MODE_MANUAL"; break;
    case CAP_MODE_SAME: name = "CAP_MODE_SAME"; break;
    case CAP_MODE_LAST: name = "CAP_MODE_LAST"; break;
  }
  std::snprintf(str, sizeof str, "%s", name);
  return str;
}

const char* cap_priority_text(CAP_PRIORITY priority) {
  switch (priority) {
    case NO_PRIORITY: std::snprintf(str, sizeof str, "NO_PRIORITY"); break;
    case MIN_PRIORITY: std::snprintf(str, sizeof str, "MIN_PRIORITY"); break;
    case MAX_PRIORITY: std::snprintf(str, sizeof str, "MAX_PRIORITY"); break;
    case SAME_PRIORITY: std::snprintf(str, sizeof str, "SAME_PRIORITY"); break;
    // A priority that is not one of the four named constants is shown by its number, so that its
    // value is not lost in the output.
    default: std::snprintf(str, sizeof str, "PRIORITY_%d", priority); break;
  }
  return str;
}

// Writes into the caller's buffer, which lets chk_drive_type put two names in one printf. The size
// must be positive, because a negative one would turn into a huge size_t. Type 5 gives
// "DRIVE_TYPE_5", and -2, which has no name here, gives "DRIVE_TYPE_-2". The 32 bytes that callers
// pass hold the longest of these texts.
const char* drive_type_text(int drive_type, char* buffer, int size) {
  switch (drive_type) {
    case -3: std::snprintf(buffer, static_cast<std::size_t>(size), "UNKNOWN_DRIVE_TYPE"); break;
    case -1: std::snprintf(buffer, static_cast<std::size_t>(size), "ANY_DRIVE_TYPE"); break;
    case 0: std::snprintf(buffer, static_cast<std::size_t>(size), "DRIVE_TYPE_QX1"); break;
    default: std::snprintf(buffer, static_cast<std::size_t>(size), "DRIVE_TYPE_%d", drive_type); break;
  }
  return buffer;
}

// Works as drive_type_text does, with the caller's buffer and the same three named values -3, -1
// and 0; other numbers are printed after the prefix.
const char* media_type_text(int media_type, char* buffer, int size) {
  switch (media_type) {
    case -3: std::snprintf(buffer, static_cast<std::size_t>(size), "UNKNOWN_MEDIA_TYPE"); break;
    case -1: std::snprintf(buffer, static_cast<std::size_t>(size), "ANY_MEDIA_TYPE"); break;
    case 0: std::snprintf(buffer, static_cast<std::size_t>(size), "MEDIA_TYPE_3480"); break;
    default: std::snprintf(buffer, static_cast<std::size_t>(size), "MEDIA_TYPE_ %d", media_type); break;
  }
  return buffer;
}

// The whole value is compared, not a single bit, so 3 gives "UNKNOWN" just as 0 does.
const char* pool_attributes_text(uint32_t attributes) { return attributes == 1 ? "OVERFLOW" : "UNKNOWN"; }

// --- Response headers -------------------------------------------------------

namespace {

// Packet offsets of the acknowledge message fields in rbuf.
constexpr int ACK_MESSAGE_OPTIONS = PACKET_MESSAGE_OPTIONS_OFFSET;
constexpr int ACK_VERSION = PACKET_VERSION_OFFSET;
constexpr int ACK_EXTENDED_OPTIONS = PACKET_EXTENDED_OPTIONS_OFFSET;
constexpr int ACK_LOCK_ID = PACKET_LOCK_ID_OFFSET;
// This status lies in the body of the packet and is separate from the global status; show_ack_res
// prints both.
constexpr int ACK_STATUS = RESPONSE_BODY_OFFSET + offsetof(ACKNOWLEDGE_RESPONSE, message_status.status);
constexpr int ACK_TYPE = RESPONSE_BODY_OFFSET + offsetof(ACKNOWLEDGE_RESPONSE, message_status.type);
constexpr int ACK_MESSAGE_ID = ACK_MESSAGE_ID_OFFSET;

// The statuses with which show_final_resp_hdr goes on to check the sequence number and type. The
// set is wider than the one in no_variable_part: STATUS_INVALID_CAP and STATUS_MULTI_ACS_AUDIT
// pass here but make that function return 1.
bool st_retrieval_ok(STATUS st) {
  switch (st) {
    case STATUS_SUCCESS:
    case STATUS_DONE:
    case STATUS_RECOVERY_COMPLETE:
    case STATUS_NORMAL:
    case STATUS_INVALID_CAP:
    case STATUS_MULTI_ACS_AUDIT:
    case STATUS_VALID: return true;
    default: return false;
  }
}

}  // namespace

// Takes the fields straight out of rbuf, then prints them or compares them according to
// check_mode. The caller passes the option bits and lock id it expects; the other expected values
// are fixed below. The sequence number seq is handed back unchanged, whatever was found.
int show_ack_res(int seq, int expected_mopts, int expected_eopts, int expected_lock_id) {
  const unsigned char mopts = rbuf[ACK_MESSAGE_OPTIONS];
  // The four bytes are loaded as an unsigned number and then read as signed, so all bits set
  // becomes -1 and decode_vers shows it as "<BAD>" instead of a huge version.
  const int version = static_cast<int32_t>(load_be32(rbuf + ACK_VERSION));
  const uint32_t eopts = load_be32(rbuf + ACK_EXTENDED_OPTIONS);
  const LOCKID lock_id = static_cast<LOCKID>(load_be16(rbuf + ACK_LOCK_ID));
  const auto ack_status = static_cast<STATUS>(load_be32(rbuf + ACK_STATUS));
  const auto ack_type = static_cast<TYPE>(load_be32(rbuf + ACK_TYPE));
  const MESSAGE_ID message_id = load_be16(rbuf + ACK_MESSAGE_ID);

  if (!check_mode) {
    // The fields above have already been read, but they mean something only in an acknowledge
    // packet, so nothing is printed from them for another type.
    if (type != RT_ACKNOWLEDGE) {
      printf("\n\t%s: Got %s RESPONSE when expecting ACK RESPONSE\n", self, rttostr(type));
      return seq;
    }
    printf("\n\t%s: ACKNOWLEDGE RESPONSE received.\n", self);
    // This is the global status. The line further down that prints ack_status shows the one
    // carried inside the packet, and the two can differ.
    printf("\t%s: Status = %s\n", self, acs_status(status));
    printf("\t%s: Sequence Number = %d\n", self, seq_nmbr);
    printf("\t%s: Msg Opts = %s (0x%x)\n", self, decode_mopts(mopts), mopts);
    printf("\t%s: Version = %s (%d)\n", self, decode_vers(version), version);
    printf("\t%s: extended_options %s = 0x%x\n", self, decode_eopts(eopts), eopts);
    // Goes through int before unsigned because %x needs an unsigned argument; a negative lock id
    // would print sign-extended to the full width of int.
    printf("\t%s: lock_id = 0x%x\n", self, static_cast<unsigned>(static_cast<int>(lock_id)));
    printf("\t%s: status = %s\n", self, acs_status(ack_status));
    printf("\t%s: type = %s\n", self, acs_type(ack_type));
    printf("\t%s: message_id = %d \n", self, message_id);
    return seq;
  }

  printf("\n\t%s: ACKNOWLEDGE RESPONSE received.\n", self);
  // The field is one byte wide, so the expected value is cut to a byte before comparing; without
  // the cast, a negative argument or one above 255 could never match.
  if (mopts != static_cast<unsigned char>(expected_mopts))
    printf("\t%s: ACK RESPONSE message_options failure.\n", self);
  // Version, status, type and message id are the same for every acknowledgement the test server
  // sends, so they are fixed here and not passed in. Each difference is reported by itself, and a
  // failed comparison does not hide the next one.
  if (version != VERSION4) printf("\t%s: ACK RESPONSE version failure.\n", self);
  if (eopts != static_cast<unsigned char>(expected_eopts))
    printf("\t%s: ACK RESPONSE extended_options failure.\n", self);
  if (lock_id != static_cast<LOCKID>(expected_lock_id)) printf("\t%s: ACK RESPONSE lock_id failure.\n", self);
  if (ack_status != STATUS_VALID) printf("\t%s: ACK RESPONSE status failure.\n", self);
  if (ack_type != TYPE_NONE) printf("\t%s: ACK RESPONSE type failure.\n", self);
  if (message_id != 1) printf("\t%s: ACK RESPONSE message_id failure.\n", self);
  return seq;
}

// Tests the status first and the sequence number second, and stops at the first that fails, so at
// most one problem is reported. The argument comes back unchanged in every case; a caller cannot
// learn from the result whether the header was good.
int show_int_resp_hdr(int unused) {
  printf("\n\t%s: INTERMEDIATE RESPONSE received.\n", self);
  if (status != STATUS_SUCCESS) {
    printf("\t%s: acs_response() (int RESPONSE) failed:%s\n", self, acs_status(status));
    return unused;
  }
  // Both sides are globals: the number that came with the response and the one the test expects. A
  // mismatch means the response answers another request, so its details are not printed.
  if (seq_nmbr != s) {
    printf("\t%s: %s sequence mismatch got:%d expected:%d\n", self, "int RESPONSE", seq_nmbr, s);
    return unused;
  }
  if (!check_mode) {
    printf("\tIntermediate Status: %s\n", acs_status(status));
    printf("\tSequence Number: %d\n", seq_nmbr);
    printf("\tResponse Type: %s\n", rttostr(type));
  }
  return unused;
}

// Checks in the order status, sequence number, type, and stops at the first failure. Unlike
// show_int_resp_hdr it accepts several statuses, through st_retrieval_ok, and it reports a wrong
// type. In check mode a good header yields just the "received" line.
int show_final_resp_hdr(int unused) {
  printf("\n\t%s: FINAL RESPONSE received.\n", self);
  if (!st_retrieval_ok(status)) {
    printf("\t%s: acs_response() (FINAL RESPONSE) failed:%s\n", self, acs_status(status));
    return unused;
  }
  if (seq_nmbr != s) {
    printf("\t%s: %s sequence mismatch got:%d expected:%d\n", self, "FINAL RESPONSE", seq_nmbr, s);
    return unused;
  }
  if (type == RT_FINAL) {
    if (!check_mode) {
      printf("\tFinal Status: %s\n", acs_status(status));
      printf("\tSequence Number: %d\n", seq_nmbr);
      printf("\tResponse Type: %s\n", rttostr(type));
    }
    return unused;
  }
  printf("\t%s: FINAL RESPONSE type failure.\n", self);
  printf("\t%s: expected RT_FINAL, got %s.\n", self, acs_type_response(type));
  return unused;
}

// Works from the global status alone, so it must be called before another response replaces it. It
// returns 0 for the five statuses listed and 1 for everything else, including some with which
// show_final_resp_hdr finds no fault.
int no_variable_part() {
  switch (status) {
    case STATUS_SUCCESS:
    case STATUS_DONE:
    case STATUS_RECOVERY_COMPLETE:
    case STATUS_NORMAL:
    case STATUS_VALID: return 0;
    default: return 1;
  }
}

// Does the header checks itself, including the type, before it touches the body. Only when status,
// sequence number and type are all right is rbuf read as an audit response, then printed or
// compared according to check_mode.
int show_audit_int_res(int unused) {
  printf("\n\t%s: INTERMEDIATE response received.\n", self);
  if (status != STATUS_SUCCESS) {
    printf("\t%s: acs_response() (INTERMEDIATE) failed:%s\n", self, acs_status(status));
    return unused;
  }
  if (seq_nmbr != s) {
    printf("\t%s: INT sequence mismatch got:%d expected:%d\n", self, seq_nmbr, s);
    return unused;
  }
  if (type != RT_INTERMEDIATE) {
    printf("\t%s:  INTERMEDIATE RESPONSE type failure.\n", self);
    return unused;
  }
  AUDIT_INT_RESPONSE r;
  // Copying the bytes gives a properly typed and aligned object, with no need to view the byte
  // buffer through a structure pointer.
  std::memcpy(&r, rbuf, sizeof r);
  // The count comes from the packet, so it is capped before it is used as a loop bound; a larger
  // number would run past the arrays. The count line below still prints the number as received.
  const int count = std::min<int>(v(r.count), MAX_ID_COUNT);
  // The server audit expects a different reply from the other audits: no volumes at all, where the
  // others expect exactly one.
  const bool server = std::strcmp(self, "c_audit_server") == 0;
  if (!check_mode) {
    printf("\t  Intermediate Status: %s\n", acs_status(v(r.audit_int_status)));
    printf("\t%s:  cap's acs = %d\n", self, r.cap_id.lsm_id.acs);
    printf("\t%s:  cap's lsm = %d\n", self, r.cap_id.lsm_id.lsm);
    printf("\t%s:  cap's id = %d\n", self, r.cap_id.cap);
    printf("\t%s:  count = %d\n", self, v(r.count));
    for (int i = 0; i < count; ++i) {
      char label[EXTERNAL_LABEL_SIZE + 1];
      printf("\t%s:   vol_id[%d] = %s\n", self, i, st_label(r.vol_id[i], label));
      printf("\t%s:   vol_status[%d] =  %s\n", self, i, acs_status(v(r.vol_status[i])));
    }
    return unused;
  }
  if (v(r.audit_int_status) != STATUS_ACS_NOT_IN_LIBRARY)
    printf("\n\t%s:  INTERMEDIATE RESPONSE audit_int_status failure.\n", self);
  if (r.cap_id.lsm_id.acs != 0) printf("\t%s:  INTERMEDIATE RESPONSE cap_acs failure.\n", self);
  if (r.cap_id.lsm_id.lsm != 0) printf("\t%s:  INTERMEDIATE RESPONSE cap_lsm failure.\n", self);
  if (r.cap_id.cap != 0) printf("\t%s:  INTERMEDIATE RESPONSE cap failure.\n", self);
  // For c_audit_server the count must be 0; for the other audits it must be 1.
  if (v(r.count) != (server ? 0 : 1)) printf("\t%s:  INTERMEDIATE RESPONSE count failure.\n", self);
  // The first entry is compared only when a volume is expected. It must then carry the label
  // SPE007 and the status STATUS_VOLUME_NOT_IN_LIBRARY.
  if (!server) {
    char label[EXTERNAL_LABEL_SIZE + 1];
    if (std::strcmp(st_label(r.vol_id[0], label), "SPE007") != 0)
      printf("\t%s:  INTERMEDIATE RESPONSE vol_id failure.\n", self);
    if (v(r.vol_status[0]) != STATUS_VOLUME_NOT_IN_LIBRARY)
      printf("\t%s:  INTERMEDIATE RESPONSE vol_status failure.\n", self);
  }
  return unused;
}

// --- States, counts, request summaries ----------------------------------------

int show_state(int index, STATE state) {
  printf("\t%s: state[%d] is %s\n", self, ix(index), acs_state(state));
  return index;
}

int chk_state(int index, STATE got, STATE expected) {
  if (got != expected) {
    printf("\t%s: FINAL RESPONSE state[%d] failure.\n", self, ix(index));
    // The two names come from one lookup each; keep the first apart.
    char got_name[64];
    // A name longer than 63 characters is cut here and does not overrun the buffer.
    std::snprintf(got_name, sizeof got_name, "%s", acs_state(got));
    printf("\t%s: got %s, expected %s.\n", self, got_name, acs_state(expected));
  }
  return index;
}

int show_freecells(int index, int freecells) {
  printf("\t%s: freecells[%d] = %d\n", self, ix(index), freecells);
  return index;
}

int chk_freecells(int index, int got, int expected) {
  if (got != expected) {
    printf("\t%s: FINAL RESPONSE freecells[%d] failure.\n", self, ix(index));
    printf("\t%s: got %d, expected %d.\n", self, got, expected);
  }
  return index;
}

// Prints one line per request kind. The row number both selects the counters and names the line
// through reqtostr, so row 1 is the MOUNT line.
int show_requests(int index, const REQ_SUMMARY& requests) {
  for (int row = 0; row < 5; ++row)
    printf("\t%s[%d]: Request %s - Current: %d, Pending: %d\n", self, ix(index), reqtostr(row),
           req_current(requests, row), req_pending(requests, row));
  return index;
}

// Compares current and pending counts separately for each kind, so one row can produce two
// reports. The reports name the row but not the entry it belongs to. The result is a constant 0,
// as there is no index to hand back.
int chk_requests(const REQ_SUMMARY& got, const REQ_SUMMARY& expected) {
  for (int row = 0; row < 5; ++row) {
    if (req_current(got, row) != req_current(expected, row)) {
      printf("\t%s: FINAL RESPONSE current request[%d] failure.\n", self, row);
      printf("\t%s: got  %d, expected %d.\n", self, req_current(got, row), req_current(expected, row));
    }
    if (req_pending(got, row) != req_pending(expected, row)) {
      printf("\t%s: FINAL RESPONSE pending request[%d] failure.\n", self, row);
      printf("\t%s: got  %d, expected %d.\n", self, req_pending(got, row), req_pending(expected, row));
    }
  }
  return 0;
}

// Prints one entry in full by passing its parts to show_state, show_freecells and show_requests,
// all with the same index so that the lines can be matched up.
int show_acs_status(int index, const QU_ACS_STATUS& entry) {
  printf("\t%s: acs[%d] acs_id = %d\n", self, index, entry.acs_id);
  show_state(index, v(entry.state));
  show_freecells(index, v(entry.freecells));
  printf("\t%s: acs[%d] status = %s\n", self, index, acs_status(v(entry.status)));
  show_requests(index, entry.requests);
  return index;
}

// Compares the entries by position with the ids in expected_ids, which must hold at least
// expected_count of them. Apart from the id, each entry is held to the same values: offline
// pending, 100 free cells, success and the summary from expected_summary.
int chk_acs_status(int expected_count, const QUERY_ACS_RESPONSE& got, const ACS* expected_ids) {
  const int count = v(got.count);
  // With a different number of entries a comparison by position would say little, so only the
  // count is reported.
  if (count != expected_count) {
    printf("\t%s: FINAL RESPONSE acs count failure.\n", self);
    printf("\t    got %d, expected %d.\n", count, expected_count);
    return expected_count;
  }
  const REQ_SUMMARY expected_requests = expected_summary();
  // The count equals expected_count here, but the second condition is still needed: it keeps the
  // index inside the array if a caller expects more entries than one response can hold.
  for (int i = 0; i < count && i < static_cast<int>(std::size(got.acs_status)); ++i) {
    const QU_ACS_STATUS& entry = got.acs_status[i];
    if (entry.acs_id != expected_ids[i]) {
      printf("\t%s: FINAL RESPONSE acs id failure.\n", self);
      printf("\t    got %d, expected %d.\n", entry.acs_id, expected_ids[i]);
    }
    chk_state(i, v(entry.state), STATE_OFFLINE_PENDING);
    chk_freecells(i, v(entry.freecells), 100);
    if (v(entry.status) != STATUS_SUCCESS) {
      printf("\t%s: %s acs[%d] status failure.\n", self, fin_resp_str, i);
      // Only one of the two names is taken directly from acs_status, because a second lookup in
      // the same call could replace the text of the first. The checks below pair status_name with
      // acs_status for the same reason.
      printf("\t          got %s, expected %s.\n", status_name(v(entry.status)).c_str(), acs_status(STATUS_SUCCESS));
    }
    chk_requests(entry.requests, expected_requests);
  }
  return expected_count;
}

// --- Library components ---------------------------------------------------------

int show_lsm_id(int index, const STATUS* st, LSMID lsm_id) {
  if (st != nullptr) printf("\t%s: lsm[%d]: status is %s.\n", self, ix(index), acs_status(*st));
  printf("\t%s: lsm id[%d] is %d.\n", self, ix(index), lsm_id.lsm);
  printf("\t%s: acs[%d] is %d.\n", self, ix(index), lsm_id.acs);
  return index;
}

// With a null st, expected_status is ignored; callers that have no status pass STATUS_SUCCESS just
// to fill the place. The ACS and LSM numbers are tested independently, so both can be reported for
// one id.
int chk_lsm_id(int index, const STATUS* st, STATUS expected_status, LSMID got, LSMID expected) {
  if (st != nullptr && *st != expected_status) {
    printf("\t%s: %s lsm[%d] status failure.\n", self, fin_resp_str, ix(index));
    printf("\t          got %s, expected %s.\n", status_name(*st).c_str(), acs_status(expected_status));
  }
  if (got.acs != expected.acs) {
    printf("\t%s: FINAL RESPONSE lsm [%d] acs failure.\n", self, ix(index));
    printf("\t    got %d, expected %d.\n", got.acs, expected.acs);
  }
  if (got.lsm != expected.lsm) {
    printf("\t%s: FINAL RESPONSE lsm [%d] lsm failure.\n", self, ix(index));
    printf("\t    got %d, expected %d.\n", got.lsm, expected.lsm);
  }
  return index;
}

// Prints the panel's own number and leaves the LSM part to show_lsm_id, so a single call gives the
// full location.
int show_panel_info(int index, const STATUS* st, PANELID panel_id) {
  if (st != nullptr) printf("\t%s: panel[%d] status is %s\n", self, ix(index), acs_status(*st));
  printf("\t%s: panel [%d] is  %d.\n", self, ix(index), panel_id.panel);
  show_lsm_id(index, nullptr, panel_id.lsm_id);
  return index;
}

int chk_panel_info(int index, const STATUS* st, STATUS expected_status, PANELID got, PANELID expected) {
  if (st != nullptr && *st != expected_status) {
    printf("\t%s: FINAL RESPONSE panel[%d] status failure.\n", self, ix(index));
    printf("\t    got %s, expected %s.\n", status_name(*st).c_str(), acs_status(expected_status));
  }
  chk_lsm_id(index, nullptr, STATUS_SUCCESS, got.lsm_id, expected.lsm_id);
  return index;
}

// Works from the inside out: row and column here, then the panel through show_panel_info, which in
// turn prints the LSM and ACS. The status is printed only once, at this level.
int show_cellid(int index, const STATUS* st, CELLID cell_id) {
  if (st != nullptr) printf("\t%s: cellid[%d]: status is %s.\n", self, ix(index), acs_status(*st));
  printf("\t%s: home location[%d]:  row is %d.\n", self, ix(index), cell_id.row);
  printf("\t%s: home location[%d]:  column is %d.\n", self, ix(index), cell_id.col);
  show_panel_info(index, nullptr, cell_id.panel_id);
  return index;
}

// Sends the LSM part to chk_lsm_id and compares panel, row and column itself. The reports for
// those three name the part that differs without its values.
int chk_cellid(int index, CELLID got, CELLID expected) {
  chk_lsm_id(index, nullptr, STATUS_SUCCESS, got.panel_id.lsm_id, expected.panel_id.lsm_id);
  if (got.panel_id.panel != expected.panel_id.panel)
    printf("\t%s: FINAL RESPONSE cellid [%d] panel failure.\n", self, ix(index));
  if (got.row != expected.row) printf("\t%s: FINAL RESPONSE cellid [%d] row failure.\n", self, ix(index));
  if (got.col != expected.col) printf("\t%s: FINAL RESPONSE cellid [%d] col failure.\n", self, ix(index));
  return index;
}

// The label is copied into a local buffer first, because the field in the id need not end in a
// NUL.
int show_vol_info(int index, const STATUS* st, const VOLID& vol_id) {
  char label[EXTERNAL_LABEL_SIZE + 1];
  if (st != nullptr) printf("\t%s: volume[%d] has status of %s.\n", self, ix(index), acs_status(*st));
  printf("\t%s: volume[%d] has external label of %s.\n", self, ix(index), st_label(vol_id, label));
  return index;
}

// The status is compared only when st is given, so a caller that has checked it elsewhere passes
// null, as chk_drv_status does. The label is compared either way.
int chk_vol_info(int index, const STATUS* st, STATUS expected_status, const VOLID& got, const VOLID& expected) {
  if (st != nullptr && *st != expected_status) {
    printf("\t%s: %s vol_id[%d] status failure.\n", self, fin_resp_str, ix(index));
    printf("\t          got %s, expected %s.\n", status_name(*st).c_str(), acs_status(expected_status));
  }
  char got_label[EXTERNAL_LABEL_SIZE + 1], expected_label[EXTERNAL_LABEL_SIZE + 1];
  // This call also fills both buffers, which the message below then prints. The comparison stops
  // at the first NUL, so bytes left behind a shorter label do not count as a difference.
  if (std::strncmp(st_label(got, got_label), st_label(expected, expected_label), EXTERNAL_LABEL_SIZE) != 0) {
    printf("\t%s: %s vol_id[%d] label failure.\n", self, fin_resp_str, ix(index));
    printf("\t          got %s, expected %s.\n", got_label, expected_label);
  }
  return index;
}

// The location is printed between the drive number and the status, so the status line comes last
// here, unlike in the other display helpers that take one.
int show_drv_info(int index, const STATUS* st, DRIVEID drive_id) {
  printf("\t%s: drive[%d] has drive id of %d.\n", self, ix(index), drive_id.drive);
  show_panel_info(index, nullptr, drive_id.panel_id);
  if (st != nullptr) printf("\t%s: drive[%d] has status of %s.\n", self, ix(index), acs_status(*st));
  return index;
}

// Compares each part of the location here instead of using chk_lsm_id, so that every report names
// the drive entry. A drive that differs in all four numbers gives four separate reports.
int chk_drv_info(int index, const STATUS* st, STATUS expected_status, DRIVEID got, DRIVEID expected) {
  if (st != nullptr && *st != expected_status) {
    printf("\t%s: FINAL RESPONSE drive[%d] status failure.\n", self, ix(index));
    printf("\t    got %s, expected %s.\n", status_name(*st).c_str(), acs_status(expected_status));
  }
  if (got.panel_id.lsm_id.acs != expected.panel_id.lsm_id.acs) {
    printf("\t%s: FINAL RESPONSE drive[%d] acs failure.\n", self, ix(index));
    printf("\t    got %d, expected %d.\n", got.panel_id.lsm_id.acs, expected.panel_id.lsm_id.acs);
  }
  if (got.panel_id.lsm_id.lsm != expected.panel_id.lsm_id.lsm) {
    printf("\t%s: FINAL RESPONSE drive[%d] lsm failure.\n", self, ix(index));
    printf("\t    got %d, expected %d.\n", got.panel_id.lsm_id.lsm, expected.panel_id.lsm_id.lsm);
  }
  if (got.panel_id.panel != expected.panel_id.panel) {
    printf("\t%s: FINAL RESPONSE drive[%d] panel failure.\n", self, ix(index));
    printf("\t    got %d, expected %d.\n", got.panel_id.panel, expected.panel_id.panel);
  }
  if (got.drive != expected.drive) {
    printf("\t%s: FINAL RESPONSE drive[%d] drive failure.\n", self, ix(index));
    printf("\t    got %d, expected %d.\n", got.drive, expected.drive);
  }
  return index;
}

// Combines the drive, its state and its type. The status is copied to a local first because
// show_drv_info needs a pointer to it.
int show_drv_status(int index, const QU_DRIVE_STATUS& entry) {
  const STATUS st = v(entry.status);
  show_drv_info(index, &st, entry.drive_id);
  // The volume id is printed only for a drive in use; with other statuses it is left out.
  if (st == STATUS_DRIVE_IN_USE) show_vol_info(index, nullptr, entry.vol_id);
  show_state(index, v(entry.state));
  show_drive_type(index, entry.drive_type);
  return index;
}

int chk_drv_status(int index, const QU_DRIVE_STATUS& got, const QU_DRIVE_STATUS& expected) {
  const STATUS st = v(got.status);
  chk_drv_info(index, &st, v(expected.status), got.drive_id, expected.drive_id);
  chk_state(index, v(got.state), v(expected.state));
  chk_drive_type(index, got.drive_type, expected.drive_type);
  // The received status decides, not the expected one. If a drive in use was expected but another
  // status came back, the label is skipped, and chk_drv_info above has already reported the
  // status. Null is passed because the volume has no status of its own here.
  if (st == STATUS_DRIVE_IN_USE) chk_vol_info(index, nullptr, STATUS_SUCCESS, got.vol_id, expected.vol_id);
  return index;
}

// --- Drive and media types ---------------------------------------------------------

int show_drive_type(int index, DRIVE_TYPE drive_type) {
  char name[32];
  printf("\t%s: drive type[%d] is %s.\n", self, ix(index), drive_type_text(drive_type, name, sizeof name));
  return index;
}

int chk_drive_type(int index, DRIVE_TYPE got, DRIVE_TYPE expected) {
  // Drive types are compared only above packet version 3. With version 3 or lower a difference
  // passes without a report.
  if (acs_get_packet_version() > 3 && got != expected) {
    // One buffer for each name, since both are used in the same printf below.
    char got_name[32], expected_name[32];
    printf("\t%s: FINAL RESPONSE drive type [%d] failure.\n", self, ix(index));
    printf("\t%s: got %s, expected %s.\n", self, drive_type_text(got, got_name, sizeof got_name),
           drive_type_text(expected, expected_name, sizeof expected_name));
  }
  return index;
}

int show_media_type(int index, MEDIA_TYPE media_type) {
  char name[32];
  printf("\t%s: media type[%d] is %s.\n", self, ix(index), media_type_text(media_type, name, sizeof name));
  return index;
}

int chk_media_type(int index, MEDIA_TYPE got, MEDIA_TYPE expected) {
  // The same version rule as for drive types: nothing is reported for version 3 or lower.
  if (acs_get_packet_version() > 3 && got != expected) {
    char got_name[32], expected_name[32];
    printf("\t%s: FINAL RESPONSE media type [%d] failure.\n", self, ix(index));
    printf("\t          got %s, expected %s.\n", media_type_text(got, got_name, sizeof got_name),
           media_type_text(expected, expected_name, sizeof expected_name));
  }
  return index;
}

// Prints the type, the name, the cleaning limits and the list of drive types that go with this
// medium. The count line shows the number as received, while the loop after it may print fewer
// entries.
int show_media_info(int index, const MEDIA_INFO& info) {
  show_media_type(index, info.media_type);
  printf("\t%s: media_info name[%d] - %s.\n", self, ix(index), st_text(info.media_type_name).c_str());
  printf("\t%s:     clean capability :%d.\n", self, static_cast<int>(v(info.clean_cart_cap)));
  printf("\t%s:     max cleaning usage :%d.\n", self, static_cast<int>(v(info.max_cleaning_usage)));
  printf("\t%s:     compat_drive count :%d.\n", self, v(info.compat_count));
  // Keeps the loop inside the array whatever count was received. sizeof gives bytes, which equals
  // the number of entries only while each entry is one byte; a wider type would need std::size
  // here.
  const int n = std::min<int>(v(info.compat_count), static_cast<int>(sizeof info.compat_drive_types));
  for (int j = 0; j < n; ++j) printf("\t%s:     compatible drive[%d] type - %d\n", self, j, info.compat_drive_types[j]);
  return index;
}

// The type and the name are compared only above packet version 3, the cleaning values and the
// drive list at every version. Differences in the first four do not stop the later checks; a
// different list length does.
int chk_media_info(int index, const MEDIA_INFO& got, const MEDIA_INFO& expected) {
  chk_media_type(index, got.media_type, expected.media_type);
  const st_text got_name(got.media_type_name), expected_name(expected.media_type_name);
  if (std::strcmp(got_name.c_str(), expected_name.c_str()) != 0 && acs_get_packet_version() > 3) {
    printf("\t%s: FINAL RESPONSE media_info name failure.\n", self);
    printf("\t%s: got %s, expected %s.\n", self, got_name.c_str(), expected_name.c_str());
  }
  const int got_clean = static_cast<int>(v(got.clean_cart_cap)),
            expected_clean = static_cast<int>(v(expected.clean_cart_cap));
  if (got_clean != expected_clean) {
    printf("\t%s: FINAL RESPONSE clean capability failure.\n", self);
    printf("\t%s: got %d, expected %d.\n", self, got_clean, expected_clean);
  }
  const int got_usage = static_cast<int>(v(got.max_cleaning_usage));
  const int expected_usage = static_cast<int>(v(expected.max_cleaning_usage));
  if (got_usage != expected_usage) {
    printf("\t%s: FINAL RESPONSE max cleaning usage failure.\n", self);
    printf("\t%s: got %d, expected %d.\n", self, got_usage, expected_usage);
  }
  if (v(got.compat_count) != v(expected.compat_count)) {
    printf("\t%s: FINAL RESPONSE compat_drive count failure.\n", self);
    printf("\t%s: got %d, expected %d.\n", self, v(got.compat_count), v(expected.compat_count));
    // Lists of different lengths are not compared entry by entry, so one missing drive type does
    // not cause a report for each position after it.
    return index;
  }
  // Both counts are equal at this point, so either could set the bound; the cap keeps the index
  // inside the array as in show_media_info.
  const int n = std::min<int>(v(expected.compat_count), static_cast<int>(sizeof expected.compat_drive_types));
  for (int j = 0; j < n; ++j) {
    if (got.compat_drive_types[j] != expected.compat_drive_types[j]) {
      printf("\t%s: FINAL RESPONSE compat drive failure.\n", self);
      printf("\t%s: got %d, expected %d.\n", self, got.compat_drive_types[j], expected.compat_drive_types[j]);
    }
  }
  return index;
}

// The counterpart of show_media_info for drives, with the list of media types that fit. The length
// of the list is not printed on a line of its own.
int show_drive_type_info(int index, const DRIVE_TYPE_INFO& info) {
  show_drive_type(index, info.drive_type);
  printf("\t%s: drive type name[%d] - %s.\n", self, ix(index), st_text(info.drive_type_name).c_str());
  // Capped by the array size in bytes, which again relies on entries of one byte.
  const int n = std::min<int>(v(info.compat_count), static_cast<int>(sizeof info.compat_media_types));
  for (int j = 0; j < n; ++j) printf("\t%s:     compatible media[%d] - %d\n", self, j, info.compat_media_types[j]);
  return index;
}

int chk_drive_type_info(int index, const DRIVE_TYPE_INFO& got, const DRIVE_TYPE_INFO& expected) {
  chk_drive_type(index, got.drive_type, expected.drive_type);
  const st_text got_name(got.drive_type_name), expected_name(expected.drive_type_name);
  // The name is compared at every packet version, unlike in chk_media_info; only the type check
  // above depends on the version.
  if (std::strcmp(got_name.c_str(), expected_name.c_str()) != 0) {
    printf("\t%s: FINAL RESPONSE drive_info name failure.\n", self);
    printf("\t%s: got %s , expected %s.\n", self, got_name.c_str(), expected_name.c_str());
  }
  if (v(got.compat_count) != v(expected.compat_count)) {
    printf("\t%s: FINAL RESPONSE compat_media_count failure.\n", self);
    printf("\t%s: got %d , expected %d.\n", self, v(got.compat_count), v(expected.compat_count));
    // Stops here for the same reason as in chk_media_info: the positions of the two lists no
    // longer correspond.
    return index;
  }
  const int n = std::min<int>(v(expected.compat_count), static_cast<int>(sizeof expected.compat_media_types));
  for (int j = 0; j < n; ++j) {
    if (got.compat_media_types[j] != expected.compat_media_types[j]) {
      printf("\t%s: FINAL RESPONSE compat media failure.\n", self);
      printf("\t%s: got %d, expected %d.\n", self, got.compat_media_types[j], expected.compat_media_types[j]);
    }
  }
  return index;
}

// --- Cleaning cartridges ------------------------------------------------------------

int show_usage(const QU_CLEAN_STATUS& entry) {
  printf("\t     max use = %d, current use = %d.\n", v(entry.max_use), v(entry.cur_use));
  return 0;
}

// The limit and the current use are tested separately, so a cartridge can be reported for both.
int chk_usage(int index, const QU_CLEAN_STATUS& got, const QU_CLEAN_STATUS& expected) {
  if (v(got.max_use) != v(expected.max_use)) {
    printf("\t%s: FINAL RESPONSE clean[%d] max_used failure.\n", self, ix(index));
    printf("\t           got %d, expected %d.\n", v(got.max_use), v(expected.max_use));
  }
  if (v(got.cur_use) != v(expected.cur_use)) {
    printf("\t%s: FINAL RESPONSE clean[%d] current_use failure.\n", self, ix(index));
    printf("\t           got %d, expected %d.\n", v(got.cur_use), v(expected.cur_use));
  }
  return index;
}

// --- CAPs ------------------------------------------------------------------------------

int show_cap_requested(CAPID cap_id) {
  printf("\t%s: cap requested is (%d,%d,%d)\n", self, cap_id.lsm_id.acs, cap_id.lsm_id.lsm, cap_id.cap);
  return 0;
}

// The sign of index carries meaning: zero or more labels an entry of a list, and a negative value
// selects the wording for the CAP of the current volume.
int show_cap_info(int index, const STATUS* st, CAPID cap_id) {
  if (st != nullptr) printf("\t%s: cap[%d]: status is %s.\n", self, index, acs_status(*st));
  if (index >= 0)
    printf("\t%s: cap[%d]  capid = (%d,%d,%d)\n", self, index, cap_id.lsm_id.acs, cap_id.lsm_id.lsm, cap_id.cap);
  else
    printf("\t%s: cap for the current volume - capid = (%d,%d,%d)\n", self, cap_id.lsm_id.acs, cap_id.lsm_id.lsm,
           cap_id.cap);
  return index;
}

// The numbers first and second serve as the received and the expected volume count, and first also
// labels the status report. With 2 and 3 the last check prints "got 2, expected 3". A caller that
// has no counts to compare must pass the same number twice.
int chk_cap_info(int first, int second, const STATUS* st, STATUS expected_status, CAPID got, CAPID expected) {
  if (st != nullptr && *st != expected_status) {
    printf("\t%s: %s cap_id[%d] status failure.\n", self, fin_resp_str, ix(first));
    printf("\t          got %s, expected %s.\n", status_name(*st).c_str(), acs_status(expected_status));
  }
  // The index is fixed at 0 because first is a count here and not a position in a list.
  chk_lsm_id(0, nullptr, STATUS_SUCCESS, got.lsm_id, expected.lsm_id);
  if (got.cap != expected.cap) {
    printf("\t%s:  INTERMEDIATE RESPONSE cap failure.\n", self);
    printf("\t    got %d, expected %d.\n", got.cap, expected.cap);
  }
  if (first != second) {
    printf("\t%s: FINAL RESPONSE vol count failure.\n", self);
    printf("\t    got %d, expected %d.\n", first, second);
  }
  return first;
}

// A null state leaves out the state line, for responses that carry only priority and mode.
int show_cap_misc(int index, const STATE* state, CAP_MODE mode, CAP_PRIORITY priority) {
  if (state != nullptr) show_state(index, *state);
  printf("\t%s: cap[%d] cap_priority = %s\n", self, ix(index), cap_priority_text(priority));
  printf("\t%s: cap[%d] cap_mode = %s\n", self, ix(index), cap_mode_text(mode));
  return index;
}

int chk_cap_misc(int index, const STATE* state, STATE expected_state, CAP_MODE got_mode, CAP_MODE expected_mode,
                 CAP_PRIORITY got_priority, CAP_PRIORITY expected_priority) {
  // With a null state, expected_state is not used.
  if (state != nullptr) chk_state(index, *state, expected_state);
  // Both names come from the one text buffer of the name helpers.
  char expected_name[80], got_name[80];
  if (got_priority != expected_priority) {
    std::snprintf(expected_name, sizeof expected_name, "%s", cap_priority_text(expected_priority));
    std::snprintf(got_name, sizeof got_name, "%s", cap_priority_text(got_priority));
    printf("\t%s: cap[%d] priority failure.\n", self, ix(index));
    printf("\t    expected %s, got %s.\n", expected_name, got_name);
  }
  if (got_mode != expected_mode) {
    std::snprintf(expected_name, sizeof expected_name, "%s", cap_mode_text(expected_mode));
    std::snprintf(got_name, sizeof got_name, "%s", cap_mode_text(got_mode));
    printf("\t%s: cap[%d] mode failure.\n", self, ix(index));
    printf("\t    expected %s, got %s.\n", expected_name, got_name);
  }
  return index;
}

// --- Pools -------------------------------------------------------------------------------

int show_pool_misc(uint32_t low_water_mark, uint32_t high_water_mark, uint32_t attributes) {
  printf("\t%s: low water mark is %d.\n", self, static_cast<int>(low_water_mark));
  printf("\t%s: high water mark is %d.\n", self, static_cast<int>(high_water_mark));
  printf("\t%s: attributes are %s.\n", self, pool_attributes_text(attributes));
  return static_cast<int>(low_water_mark);
}

// The marks are compared as unsigned numbers; the casts to int affect only the printed text and
// the returned value.
int chk_pool_misc(uint32_t got_low, uint32_t expected_low, uint32_t got_high, uint32_t expected_high,
                  uint32_t got_attributes, uint32_t expected_attributes) {
  if (got_low != expected_low) {
    printf("\t%s: FINAL RESPONSE lwm failure.\n", self);
    printf("\t           got %d, expected %d.\n", static_cast<int>(got_low), static_cast<int>(expected_low));
  }
  if (got_high != expected_high) {
    printf("\t%s: FINAL RESPONSE hwm failure.\n", self);
    printf("\t           got %d, expected %d.\n", static_cast<int>(got_high), static_cast<int>(expected_high));
  }
  if (got_attributes != expected_attributes) {
    printf("\t%s: FINAL RESPONSE attributes failure.\n", self);
    printf("\t           got %s, expected %s.\n", pool_attributes_text(got_attributes),
           pool_attributes_text(expected_attributes));
  }
  return static_cast<int>(got_low);
}

// The status line is left out when st is null; the id line is printed in either case.
int show_pool_info(int index, const STATUS* st, POOLID pool_id) {
  if (st != nullptr) printf("\t%s: pool[%d] has status of %s.\n", self, ix(index), acs_status(*st));
  printf("\t%s: pool[%d] id of %d.\n", self, ix(index), static_cast<int>(v(pool_id.pool)));
  return index;
}

// Takes its arguments in another order than the other checks: the received id and status first,
// then the expected id and status. The reports name the entry but not the values.
int chk_pool_info(int index, POOLID got, const STATUS* st, POOLID expected, STATUS expected_status) {
  if (v(got.pool) != v(expected.pool)) printf("\t%s: FINAL RESPONSE pool[%d] failure.\n", self, ix(index));
  if (st != nullptr && *st != expected_status)
    printf("\t%s: FINAL RESPONSE pool_status[%d] failure.\n", self, ix(index));
  return index;
}

// --- Ports and requests ---------------------------------------------------------------------

int show_port_info(int index, PORTID port_id, STATE state, STATUS port_status) {
  printf("\t%s: port[%d]: status is %s.\n", self, ix(index), acs_status(port_status));
  printf("\t%s:  state[%d] is %s.\n", self, ix(index), acs_state(state));
  printf("\t%s:  acs[%d] is %d.\n", self, ix(index), port_id.acs);
  printf("\t%s:  port id[%d] is %d.\n", self, ix(index), port_id.port);
  return index;
}

// Compares the four values independently, so a single port can give up to four reports. The entry
// index stands in brackets behind the test name instead of inside the message.
int chk_port_info(int index, PORTID got, PORTID expected, STATE got_state, STATE expected_state, STATUS got_status,
                  STATUS expected_status) {
  if (got.acs != expected.acs) {
    printf("\t%s[%d]: FINAL RESPONSE acs failure.\n", self, ix(index));
    printf("\t%s[%d]:got %d, expected %d.\n", self, ix(index), got.acs, expected.acs);
  }
  if (got.port != expected.port) {
    printf("\t%s[%d]: FINAL RESPONSE port failure.\n", self, ix(index));
    printf("\t%s[%d]: got %d, expected %d.\n", self, ix(index), got.port, expected.port);
  }
  if (got_state != expected_state) {
    printf("\t%s[%d]: FINAL RESPONSE state failure.\n", self, ix(index));
    printf("\t%s[%d]:    got %s, expected %s.\n", self, ix(index), state_name(got_state).c_str(),
           acs_state(expected_state));
  }
  // This report puts the expected status first, so here it is the expected name that goes through
  // status_name.
  if (got_status != expected_status) {
    printf("\t%s[%d]: FINAL RESPONSE status failure.\n", self, ix(index));
    printf("\t%s[%d]:    expected %s, got %s.\n", self, ix(index), status_name(expected_status).c_str(),
           acs_status(got_status));
  }
  return index;
}

// Prints the status, the command and the id of one request, each line carrying the same index.
int show_req_status(int index, const QU_REQ_STATUS& entry) {
  printf("\t%s: request[%d]: status is %s.\n", self, ix(index), acs_status(v(entry.status)));
  printf("\t%s:  command[%d] is %s.\n", self, ix(index), acs_command(v(entry.command)));
  printf("\t%s:  request id[%d] is %d.\n", self, ix(index), v(entry.request));
  return index;
}

// The three fields are compared one by one, and a difference in the id does not keep the command
// and the status from being checked.
int chk_req_status(int index, const QU_REQ_STATUS& got, const QU_REQ_STATUS& expected) {
  if (v(got.request) != v(expected.request)) {
    printf("\t%s[%d]: FINAL RESPONSE id failure.\n", self, ix(index));
    printf("\t%s[%d]: got %d, expected %d.\n", self, ix(index), v(got.request), v(expected.request));
  }
  if (v(got.command) != v(expected.command)) {
    printf("\t%s[%d]: FINAL RESPONSE state failure.\n", self, ix(index));
    printf("\t%s[%d]:    got %s, expected %s.\n", self, ix(index), command_name(v(got.command)).c_str(),
           acs_command(v(expected.command)));
  }
  if (v(got.status) != v(expected.status)) {
    printf("\t%s[%d]: FINAL RESPONSE status failure.\n", self, ix(index));
    printf("\t%s[%d]:    expected %s, got %s.\n", self, ix(index), status_name(v(expected.status)).c_str(),
           acs_status(v(got.status)));
  }
  return index;
}

// --- Locks ---------------------------------------------------------------------------------------

int show_lock_info(int index, LOCKID lock_id, uint32_t duration, uint32_t pending, const USERID& user_id) {
  printf("\t%s: lock_id[%d] is %d.\n", self, ix(index), lock_id);
  printf("\t%s:     lock duration is %d.\n", self, static_cast<int>(duration));
  printf("\t%s:     locks pending are %d.\n", self, static_cast<int>(pending));
  printf("\t%s:     user id is  %s.\n", self, st_text(user_id.user_label).c_str());
  return index;
}

// Tests lock id, duration, pending count and user independently. expected_user must be a readable
// C string, as it is both compared and printed.
int chk_lock_info(int index, LOCKID got_lock_id, LOCKID expected_lock_id, uint32_t got_duration,
                  uint32_t expected_duration, uint32_t got_pending, uint32_t expected_pending, const USERID& got_user,
                  const char* expected_user) {
  if (got_lock_id != expected_lock_id) {
    printf("\t%s[%d]: FINAL RESPONSE lock_id failure.\n", self, ix(index));
    printf("\t%s[%d]: got %d, expected %d.\n", self, ix(index), got_lock_id, expected_lock_id);
  }
  if (got_duration != expected_duration) {
    printf("\t%s: FINAL RESPONSE lock_duration failure.\n", self);
    printf("\t%s[%d]: got %d, expected %d.\n", self, ix(index), static_cast<int>(got_duration),
           static_cast<int>(expected_duration));
  }
  if (got_pending != expected_pending) {
    printf("\t%s: FINAL RESPONSE locks_pending failure.\n", self);
    printf("\t%s[%d]: got %d, expected %d.\n", self, ix(index), static_cast<int>(got_pending),
           static_cast<int>(expected_pending));
  }
  const st_text got_text(got_user.user_label);
  // Only the first six characters count, so a received "abcdefgh" matches an expected "abcdef". An
  // expected name shorter than six must match exactly, because its terminator is compared too.
  if (std::strncmp(got_text.c_str(), expected_user, 6) != 0) {
    printf("\t%s: FINAL RESPONSE user_id failure.\n", self);
    printf("\t%s[%d]:    got %s, expected %s.\n", self, ix(index), got_text.c_str(), expected_user);
  }
  return index;
}

// Chooses between printing and checking by itself, so the caller does not test check_mode. It
// reads count entries from first without a limit of its own, so the caller must keep count within
// the array; with 0 nothing is read.
int show_lo_vol_status(int count, const LO_VOL_STATUS* first, const VOLID* expected, int expected_count) {
  // Stands in for the expected id when the response has more entries than expected. With two
  // expected ids and a count of 3, entry 2 is compared with this empty one, which avoids reading
  // past the end of expected.
  const VOLID none{};
  for (int i = 0; i < count; ++i) {
    const LO_VOL_STATUS& entry = first[i];
    const STATUS st = v(entry.status);
    if (!check_mode) {
      show_vol_info(i, &st, entry.vol_id);
      // The second label, that of the deadlocked volume, is printed only when the entry's status
      // reports a deadlock.
      if (st == STATUS_DEADLOCK) {
        char label[EXTERNAL_LABEL_SIZE + 1];
        printf("\t%s: deadlocked volume[%d] has external label of %s.\n", self, ix(i),
               st_label(entry.dlocked_vol_id, label));
      }
    } else {
      // Only the first entry of the c_lock_volume test is expected to be deadlocked. Its later
      // entries, and every entry of other tests, must report success, so this depends on the exact
      // text in self.
      const STATUS want = (i == 0 && std::strcmp(self, "c_lock_volume") == 0) ? STATUS_DEADLOCK : STATUS_SUCCESS;
      chk_vol_info(i, &st, want, entry.vol_id, i < expected_count ? expected[i] : none);
    }
  }
  return count;
}

// The drive version of show_lo_vol_status, with the same duties for the caller: count must stay
// within the array, and expected must hold expected_count ids.
int show_lo_drv_status(int count, const LO_DRV_STATUS* first, const DRIVEID* expected, int expected_count) {
  const DRIVEID none{};
  for (int i = 0; i < count; ++i) {
    const LO_DRV_STATUS& entry = first[i];
    const STATUS st = v(entry.status);
    if (!check_mode) {
      show_drv_info(i, &st, entry.drive_id);
      // Only the drive number of the deadlocked drive is printed, without its panel, LSM or ACS.
      if (st == STATUS_DEADLOCK)
        printf("\t%s: deadlocked drive[%d] has drive id of %d.\n", self, ix(i), entry.dlocked_drive_id.drive);
    } else {
      // Here it is the c_lock_drive test whose first entry must report a deadlock; entry 1 of the
      // same test must already report success.
      const STATUS want = (i == 0 && std::strcmp(self, "c_lock_drive") == 0) ? STATUS_DEADLOCK : STATUS_SUCCESS;
      chk_drv_info(i, &st, want, entry.drive_id, i < expected_count ? expected[i] : none);
    }
  }
  return count;
}

}  // namespace apiprobe
