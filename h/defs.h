// The protocol's four enumerations. Their values are part of the wire
// format; each family is generated from one list (*.def) so that a value and
// its printable name cannot drift apart.
#ifndef TOLMA_DEFS_H
#define TOLMA_DEFS_H

#include "c_compat.h"

enum COMMAND TOLMA_ENUM_BASE {
#define COMMAND_ENTRY(id, value, name) COMMAND_##id = value,
#include "command.def"
#undef COMMAND_ENTRY
  COMMAND_FIRST = 1,
  COMMAND_LAST = 29,
};
TOLMA_C_TYPEDEF(enum, COMMAND);

enum STATE TOLMA_ENUM_BASE {
#define STATE_ENTRY(id, value) STATE_##id = value,
#include "state.def"
#undef STATE_ENTRY
  STATE_END = 10,  // end marker of the name table: one past the last value
};
TOLMA_C_TYPEDEF(enum, STATE);

enum TYPE TOLMA_ENUM_BASE {
#define TYPE_ENTRY(id, value, name) TYPE_##id = value,
#include "type.def"
#undef TYPE_ENTRY
  TYPE_END = 53,
};
TOLMA_C_TYPEDEF(enum, TYPE);

enum STATUS TOLMA_ENUM_BASE {
#define STATUS_ENTRY(id, value) STATUS_##id = value,
#include "status.def"
#undef STATUS_ENTRY
  STATUS_END = 164,
};
TOLMA_C_TYPEDEF(enum, STATUS);

#endif
