// Name tables of COMMAND, STATE, TYPE and STATUS, and cl_identifier.
#include "cl_names.h"

#include <cstdio>
#include <cstring>

#include "identifier.h"
#include "ipc_header.h"

// Turns numeric codes and typed identifiers into display text. The state, type and status tables
// end with a marker row, which the shared lookup needs in order to stop; the command table has
// none and is searched by its size. A known code returns the table's own string, while an unknown
// one is formatted into a static buffer kept for its kind, so the next unknown code of that kind
// overwrites it. Identifiers are formatted into a small ring of static buffers, so several results
// can be used together.
const CL_NAME_ENTRY cl_command_table[] = {
#define COMMAND_ENTRY(id, value, name) {COMMAND_##id, name},
#include "command.def"
#undef COMMAND_ENTRY
};
const int cl_command_table_size = sizeof(cl_command_table) / sizeof(cl_command_table[0]);

const CL_NAME_ENTRY cl_state_table[] = {
#define STATE_ENTRY(id, value) {STATE_##id, "STATE_" #id},
#include "state.def"
#undef STATE_ENTRY
    {STATE_END, "code %d"},
};
const int cl_state_table_size = sizeof(cl_state_table) / sizeof(cl_state_table[0]);

const CL_NAME_ENTRY cl_type_table[] = {
#define TYPE_ENTRY(id, value, name) {TYPE_##id, name},
#include "type.def"
#undef TYPE_ENTRY
    {TYPE_END, "code %d"},
};
const int cl_type_table_size = sizeof(cl_type_table) / sizeof(cl_type_table[0]);

const CL_NAME_ENTRY cl_status_table[] = {
#define STATUS_ENTRY(id, value) {STATUS_##id, "STATUS_" #id},
#include "status.def"
#undef STATUS_ENTRY
    {STATUS_END, "code %d"},
};
const int cl_status_table_size = sizeof(cl_status_table) / sizeof(cl_status_table[0]);

namespace {

constexpr int NAME_BUFFER_SIZE = 32;
constexpr int IDENTIFIER_BUFFER_SIZE = 65;
// Five results stay readable at once, for example as arguments of one log call; the sixth call
// writes over the first.
constexpr int IDENTIFIER_RING_SIZE = 5;

char st_command_buffer[NAME_BUFFER_SIZE];
char st_state_buffer[NAME_BUFFER_SIZE];
char st_type_buffer[NAME_BUFFER_SIZE];
char st_status_buffer[NAME_BUFFER_SIZE];

char st_identifier_ring[IDENTIFIER_RING_SIZE][IDENTIFIER_BUFFER_SIZE];
int st_identifier_index = 0;

// Walks a table that ends with its end marker; an unknown value is
// formatted with the marker's "code %d" text.
const char* st_lookup(const CL_NAME_ENTRY* table, int32_t end_marker, int32_t value, char* buffer) {
  const CL_NAME_ENTRY* entry = table;
  // The loop has no size limit, so the table must contain the marker. The marker row is not
  // compared, so a value equal to the marker also ends up as "code N".
  for (; entry->value != end_marker; ++entry) {
    if (entry->value == value) return entry->name;
  }
  std::snprintf(buffer, NAME_BUFFER_SIZE, "code %d", static_cast<int>(value));
  return buffer;
}

}  // namespace

const char* cl_command(COMMAND command) {
  for (int i = 0; i < cl_command_table_size; ++i) {
    if (cl_command_table[i].value == command) return cl_command_table[i].name;
  }
  // The longest result is 16 characters of prefix, 11 of number and a parenthesis, 28 in all,
  // which fits the 32-byte buffer with its NUL.
  std::snprintf(st_command_buffer, sizeof st_command_buffer, "UNKNOWN_COMMAND(%d)", static_cast<int>(command));
  return st_command_buffer;
}

const char* cl_state(STATE state) { return st_lookup(cl_state_table, STATE_END, state, st_state_buffer); }

const char* cl_type(TYPE type) { return st_lookup(cl_type_table, TYPE_END, type, st_type_buffer); }

const char* cl_status(STATUS status) { return st_lookup(cl_status_table, STATUS_END, status, st_status_buffer); }

// The identifier must supply as many bytes as its type's case reads, such as one for TYPE_ACS and
// seven for TYPE_SUBPANEL. The result is static storage, so the caller must not free it.
const char* cl_identifier(TYPE type, const void* identifier) {
  char* out = st_identifier_ring[st_identifier_index];
  st_identifier_index = (st_identifier_index + 1) % IDENTIFIER_RING_SIZE;
  const auto* b = static_cast<const unsigned char*>(identifier);
  // Byte fields are signed 8-bit numbers.
  auto s8 = [b](int i) { return static_cast<int>(static_cast<int8_t>(b[i])); };
  constexpr size_t n = IDENTIFIER_BUFFER_SIZE;

  switch (type) {
    case TYPE_ACS: std::snprintf(out, n, "%3d", s8(0)); break;
    case TYPE_LSM:
    case TYPE_PORT: std::snprintf(out, n, "%3d,%2d", s8(0), s8(1)); break;
    // Byte value -1 prints as a star, and -2 in the third byte prints as blanks. Bytes 0, 1, -1
    // give "  0, 1,*", and 0, 1, -2 give "  0, 1  ", so the columns keep their width.
    case TYPE_CAP: {
      out[0] = '\0';
      size_t used = 0;
      auto append = [&](const char* piece) {
        // The pieces add up to at most 14 characters (4 + 5 + 5 for values like -128), so used
        // stays below n and the remaining size cannot wrap.
        used += static_cast<size_t>(std::snprintf(out + used, n - used, "%s", piece));
      };
      char piece[16];
      if (s8(0) == -1) {
        append("  *");
      } else {
        std::snprintf(piece, sizeof piece, "%3d", s8(0));
        append(piece);
      }
      if (s8(1) == -1) {
        append(", *");
      } else {
        std::snprintf(piece, sizeof piece, ",%2d", s8(1));
        append(piece);
      }
      if (s8(2) == -1) {
        append(",*");
      } else if (s8(2) == -2) {
        append("  ");
      } else {
        std::snprintf(piece, sizeof piece, ",%1d", s8(2));
        append(piece);
      }
      break;
    }
    case TYPE_PANEL: std::snprintf(out, n, "%3d,%2d,%2d", s8(0), s8(1), s8(2)); break;
    case TYPE_SUBPANEL:
      std::snprintf(out, n, "%3d,%2d,%2d,%2d,%2d,%2d,%2d", s8(0), s8(1), s8(2), s8(3), s8(4), s8(5), s8(6));
      break;
    case TYPE_CELL: std::snprintf(out, n, "%3d,%2d,%2d,%2d,%2d", s8(0), s8(1), s8(2), s8(3), s8(4)); break;
    case TYPE_DRIVE: std::snprintf(out, n, "%3d,%2d,%2d,%2d", s8(0), s8(1), s8(2), s8(3)); break;
    case TYPE_VOLUME:
      // The copy brings no NUL of its own; the cleared buffer supplies it. This also handles a
      // label that fills its whole field, as long as the field is shorter than the buffer.
      std::memset(out, 0, n);
      std::memcpy(out, b, strnlen(reinterpret_cast<const char*>(b), EXTERNAL_LABEL_SIZE));
      break;
    case TYPE_IPC:
      std::memset(out, 0, n);
      std::memcpy(out, b, strnlen(reinterpret_cast<const char*>(b), SOCKNAME_SIZE));
      break;
    // The signed cast makes a word with all bits set print as -1 instead of a large positive
    // number.
    case TYPE_POOL: std::snprintf(out, n, "%2d", static_cast<int>(static_cast<int32_t>(load_be32(b)))); break;
    case TYPE_LOCK: std::snprintf(out, n, "%d", static_cast<int>(static_cast<int16_t>(load_be16(b)))); break;
    case TYPE_NONE:
    case TYPE_STORAGE_SERVER: std::memset(out, 0, n); break;
    // A type absent from the type table reads like "no format for TYPE_code 77", because cl_type
    // falls back to its numeric text.
    default: std::snprintf(out, n, "no format for TYPE_%s", cl_type(type)); break;
  }
  return out;
}
