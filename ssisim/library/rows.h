// The library model as rows of the state file: one row per entry (the
// server's state, the lock counter, each media and drive type, ACS, LSM,
// panel, CAP, drive, port, pool and volume, and the cartridges waiting in
// each CAP), each holding the entry's inventory lines. Read in (kind, key)
// order the rows are an inventory text of the library.
#ifndef SSISIM_LIBRARY_ROWS_H
#define SSISIM_LIBRARY_ROWS_H

#include <functional>
#include <string>
#include <vector>

#include "library/model.h"

namespace ssisim::library {

enum class RowKind : int {
  server = 0,
  next_lock = 1,
  drive_type = 2,
  media = 3,
  acs = 4,
  lsm = 5,
  panel = 6,
  cap = 7,
  drive = 8,
  port = 9,
  pool = 10,
  volume = 11,
  waiting = 12,
};

struct Row {
  RowKind kind = RowKind::server;
  std::string key;   // orders the rows of one kind as the inventory lists them
  std::string text;  // the entry's lines; empty: the row is deleted
};

// Every row of the library.
std::vector<Row> all_rows(const Model& model);
// The same rows one at a time, made as `f` takes them (a large library's
// rows are never held together); stops at the first that `f` refuses, and
// says whether `f` took them all.
bool each_row(const Model& model, const std::function<bool(const Row&)>& f);
// The rows that the open change of `model` altered (deleted ones with an
// empty text); entries it only looked at are left out.
std::vector<Row> changed_rows(const Model& model);

}  // namespace ssisim::library

#endif
