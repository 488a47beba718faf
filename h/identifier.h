// Scalars and identifier records that name library components. All are
// byte-aligned records; multi-byte fields are big-endian on the wire and in
// result records.
#ifndef TOLMA_IDENTIFIER_H
#define TOLMA_IDENTIFIER_H

#include "c_compat.h"

#include "be.h"
#include "defs.h"

typedef int8_t ACS;  // -1 is the wildcard
typedef int8_t LSM;  // -1 is the wildcard
typedef int8_t CAP;  // -1 and -2 are the wildcards
typedef int8_t PANEL;
typedef int8_t ROW;
typedef int8_t COL;
typedef int8_t DRIVE;
typedef int8_t PORT;
typedef int32_t POOL;         // -1 is the wildcard
typedef int16_t LOCKID;       // 0 in every request that carries no lock
typedef uint16_t MESSAGE_ID;  // assigned by the server, reported in the acknowledgement
typedef int8_t MEDIA_TYPE;
typedef int8_t CAP_PRIORITY;

TOLMA_CONSTANT(MEDIA_TYPE, ANY_MEDIA_TYPE, -1);
TOLMA_CONSTANT(MEDIA_TYPE, UNKNOWN_MEDIA_TYPE, -3);

TOLMA_CONSTANT(CAP_PRIORITY, NO_PRIORITY, 0);
TOLMA_CONSTANT(CAP_PRIORITY, MIN_PRIORITY, 1);
TOLMA_CONSTANT(CAP_PRIORITY, MAX_PRIORITY, 16);
TOLMA_CONSTANT(CAP_PRIORITY, SAME_PRIORITY, -1);

enum CAP_MODE TOLMA_ENUM_BASE {
  CAP_MODE_FIRST = 0,
  CAP_MODE_AUTOMATIC = 1,
  CAP_MODE_MANUAL = 2,
  CAP_MODE_SAME = 3,
  CAP_MODE_LAST = 4,
};
TOLMA_C_TYPEDEF(enum, CAP_MODE);

// Every list of identifiers in a request body has room for this many entries.
TOLMA_CONSTANT(int, MAX_ID_COUNT, 42);

TOLMA_CONSTANT(int, EXTERNAL_LABEL_SIZE, 6);

struct LSMID {
  ACS acs;
  LSM lsm;
};
TOLMA_C_TYPEDEF(struct, LSMID);
TOLMA_STATIC_ASSERT(sizeof(LSMID) == 2 && offsetof(LSMID, lsm) == 1);

struct CAPID {
  LSMID lsm_id;
  CAP cap;
};
TOLMA_C_TYPEDEF(struct, CAPID);
TOLMA_STATIC_ASSERT(sizeof(CAPID) == 3 && offsetof(CAPID, cap) == 2);

struct PANELID {
  LSMID lsm_id;
  PANEL panel;
};
TOLMA_C_TYPEDEF(struct, PANELID);
TOLMA_STATIC_ASSERT(sizeof(PANELID) == 3 && offsetof(PANELID, panel) == 2);

struct SUBPANELID {
  PANELID panel_id;
  ROW begin_row;
  COL begin_col;
  ROW end_row;
  COL end_col;
};
TOLMA_C_TYPEDEF(struct, SUBPANELID);
TOLMA_STATIC_ASSERT(sizeof(SUBPANELID) == 7 && offsetof(SUBPANELID, begin_row) == 3 &&
                    offsetof(SUBPANELID, begin_col) == 4 && offsetof(SUBPANELID, end_row) == 5 &&
                    offsetof(SUBPANELID, end_col) == 6);

struct CELLID {
  PANELID panel_id;
  ROW row;
  COL col;
};
TOLMA_C_TYPEDEF(struct, CELLID);
TOLMA_STATIC_ASSERT(sizeof(CELLID) == 5 && offsetof(CELLID, row) == 3 && offsetof(CELLID, col) == 4);

struct DRIVEID {
  PANELID panel_id;
  DRIVE drive;
};
TOLMA_C_TYPEDEF(struct, DRIVEID);
TOLMA_STATIC_ASSERT(sizeof(DRIVEID) == 4 && offsetof(DRIVEID, drive) == 3);

struct PORTID {
  ACS acs;
  PORT port;
};
TOLMA_C_TYPEDEF(struct, PORTID);
TOLMA_STATIC_ASSERT(sizeof(PORTID) == 2 && offsetof(PORTID, port) == 1);

struct POOLID {
  TOLMA_BE(POOL) pool;
};
TOLMA_C_TYPEDEF(struct, POOLID);
TOLMA_STATIC_ASSERT(sizeof(POOLID) == 4);

// The external label: 6 characters, then one NUL byte.
struct VOLID {
  char external_label[EXTERNAL_LABEL_SIZE + 1];
};
TOLMA_C_TYPEDEF(struct, VOLID);
TOLMA_STATIC_ASSERT(sizeof(VOLID) == 7);

struct VOLRANGE {
  VOLID start_vol_id;
  VOLID end_vol_id;
};
TOLMA_C_TYPEDEF(struct, VOLRANGE);
TOLMA_STATIC_ASSERT(sizeof(VOLRANGE) == 14 && offsetof(VOLRANGE, end_vol_id) == 7);

#endif
