// Printable names of COMMAND, STATE, TYPE and STATUS values, and the
// identifier formatter.
//
// A returned pointer is a constant table name or a static buffer: the text of
// an unknown value lasts until the next unknown lookup by the same function;
// cl_identifier's text lasts for the next four calls of cl_identifier.
// Single-threaded callers only.
#ifndef TOLMA_CL_NAMES_H
#define TOLMA_CL_NAMES_H

#include "defs.h"

TOLMA_EXTERN_C_BEGIN

TOLMA_API const char* cl_command(COMMAND command);
TOLMA_API const char* cl_state(STATE state);
TOLMA_API const char* cl_type(TYPE type);
TOLMA_API const char* cl_status(STATUS status);

// Formats the identifier record at `identifier` (layouts of identifier.h)
// according to `type`, in fixed-width columns.
TOLMA_API const char* cl_identifier(TYPE type, const void* identifier);

// One entry of a name table, for callers that walk the tables (tests, the
// trace decoder).
struct CL_NAME_ENTRY {
  int32_t value;
  const char* name;
};
TOLMA_C_TYPEDEF(struct, CL_NAME_ENTRY);
// The tables as stored: COMMAND's 29 entries without end marker; STATE, TYPE
// and STATUS including their end marker entry (name "code %d"). Linked from
// the static libraries only; the shared library exports the functions above.
extern const CL_NAME_ENTRY cl_command_table[];
extern const int cl_command_table_size;
extern const CL_NAME_ENTRY cl_state_table[];
extern const int cl_state_table_size;
extern const CL_NAME_ENTRY cl_type_table[];
extern const int cl_type_table_size;
extern const CL_NAME_ENTRY cl_status_table[];
extern const int cl_status_table_size;

TOLMA_EXTERN_C_END

#endif
