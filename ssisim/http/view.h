// The status server's documents, built from a copy of the library and the
// request records: the state and the recent requests as JSON, and the
// picture of the library as text for a terminal.
#ifndef SSISIM_HTTP_VIEW_H
#define SSISIM_HTTP_VIEW_H

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "gateway/request_monitor.h"
#include "http/reads.h"
#include "library/control.h"
#include "protocol/faults.h"

namespace ssisim {

// Identifiers as the inventory writes them: "0,0,10,1".
std::string id_text(const LSMID& id);
std::string id_text(const PANELID& id);
std::string id_text(const CAPID& id);
std::string id_text(const DRIVEID& id);
std::string id_text(const PORTID& id);
std::string id_text(const CELLID& id);
// "0,0,0" read back; false for anything else.
bool cap_from_text(const std::string& text, CAPID& id);

// /api/state of what take_state took.
nlohmann::json state_json(const StateSlice& slice);
nlohmann::json requests_json(const std::vector<RequestRecord>& records);
nlohmann::json faults_json(const std::vector<FaultRule>& rules);

// What each storage cell holds, as the page colours it.
enum class CellUse { empty, volume, scratch, cleaning, reserved };
const char* cell_use_name(CellUse use);
// One letter of a cell in the map and a panel's rows: . V S C R.
char cell_use_mark(CellUse use);
// A state as the JSON documents name it ("STATE_ONLINE"; "STATE 99" for a
// value the library has no name for).
std::string state_text(STATE s);
// A lock in the JSON documents: null when none is held.
nlohmann::json lock_json(const library::LockHold& lock);
// What a volume's home cell shows.
CellUse cell_use(const library::Volume& v);
struct CellContent {
  CellUse use = CellUse::empty;
  std::string label;  // the volume in it, or the mounted volume it is kept for
};

// The status page: library_pieces.h.
// The picture as text (/api/map), made during a read: it costs the
// library's cells and volumes, as large as what it shows.
std::string text_map(const LibraryReading& reading);
// The library's gauges in the Prometheus text format (metrics.cpp): drives
// and those loaded, volumes, free cells per LSM, scratch volumes per pool
// with the pool's water marks; nothing for a profile without a library.
std::string library_metrics_text(const LibraryGauges& gauges);

}  // namespace ssisim

#endif
