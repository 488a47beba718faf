// The status page's pieces, each bounded in size whatever the library's
// size: the overview (a tile of counts per panel, the drives, the CAPs and
// the pools, each list cut at a fixed length and paged), one panel cell by
// cell, where one volume label is, and the requests that wait. The page
// (page.cpp) is drawn from the same pieces, and its script fetches them as
// JSON to refresh itself.
//
// The pieces are taken on the event loop during a read of the library
// (LibraryControl::read) and written afterwards on the status server's
// threads. Taking one costs what it holds: the model's index keeps each
// panel's counts, and the cells of the last few panels asked for (the
// first time a panel is asked for, its cells are picked from one pass over
// the volumes).
#ifndef SSISIM_HTTP_LIBRARY_PIECES_H
#define SSISIM_HTTP_LIBRARY_PIECES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "http/view.h"
#include "library/control.h"

namespace ssisim {

// How long each list may grow. With them the status page stays below
// PAGE_BYTES_MAX and each JSON piece below its own bound, whatever the size
// of the library.
constexpr std::size_t MAX_TILES = 1024;              // panels in the overview, from `from`
constexpr std::size_t MAX_DRIVES = 256;              // drives, from `drives_from`
constexpr std::size_t MAX_CAPS = 64;                 // CAPs
constexpr std::size_t MAX_CAP_LABELS = 20;           // cartridges named per CAP
constexpr std::size_t MAX_POOLS = 64;                // scratch pools
constexpr std::size_t MAX_PENDING = 50;              // requests that wait
constexpr std::size_t MAX_PAGE_REQUESTS = 30;        // recent requests on the page
constexpr std::size_t MAX_PAGE_FAULTS = 64;          // fault rules on the page (/api/faults has them all)
constexpr std::size_t PAGE_BYTES_MAX = 512 * 1024;   // the page and /api/overview
constexpr std::size_t PANEL_BYTES_MAX = 256 * 1024;  // /api/panel (at most 100 x 100 cells)
constexpr std::size_t PIECE_BYTES_MAX = 64 * 1024;   // /api/find and /api/pending

// Where a list starts, as asked (?from=N&drives_from=N).
struct OverviewRange {
  std::size_t from = 0;
  std::size_t drives_from = 0;
};

struct Tile {
  PANELID id{};
  int rows = 0;
  int cols = 0;
  uint32_t volumes = 0;   // cells that are a volume's home
  uint32_t scratch = 0;   // of those, scratch volumes
  uint32_t cleaning = 0;  // cleaning cartridges
  uint32_t reserved = 0;  // kept for a volume that is in a drive
};

struct CapPiece {
  library::Cap cap;  // `waiting` cut at MAX_CAP_LABELS
  std::size_t waiting_total = 0;
};

struct PoolPiece {
  library::Pool pool;
  uint32_t scratch = 0;
};

struct Overview {
  std::string profile;
  bool library = false;
  STATE server_state = STATE_RUN;
  std::size_t volumes = 0;
  std::size_t mounted = 0;
  std::size_t pending = 0;
  int64_t commits = 0;
  std::vector<library::DriveType> drive_types;  // as few as the query record has room for
  OverviewRange range;
  std::size_t panels_total = 0;
  std::size_t cells_total = 0;     // of every panel of the library
  std::vector<library::Lsm> lsms;  // the LSMs of the tiles, in order
  std::vector<Tile> tiles;
  std::size_t drives_total = 0;
  std::vector<library::Drive> drives;
  std::size_t caps_total = 0;
  std::vector<CapPiece> caps;
  std::size_t pools_total = 0;
  std::vector<PoolPiece> pools;
};

// One panel, cell by cell in row order.
struct PanelPiece {
  library::Panel panel;
  STATE lsm_state = STATE_ONLINE;
  std::vector<CellContent> cells;  // rows * cols
};

// Where a label is: a volume of the library (its cell, and its drive when
// mounted) or a cartridge waiting in a CAP.
struct FoundVolume {
  CELLID home{};
  bool in_drive = false;
  DRIVEID drive{};
  MEDIA_TYPE media = 0;
  bool scratch = false;
  POOL pool = 0;
  bool cleaning = false;
  LOCKID lock_id = 0;
  std::string lock_user;
  int64_t lock_since = 0;
};
struct FindPiece {
  std::string label;
  std::optional<FoundVolume> volume;
  std::optional<CAPID> cap;
};

// The pieces taken from the library.
Overview take_overview(const LibraryReading& reading, const OverviewRange& range);
// The first MAX_PENDING requests that wait.
std::vector<PendingWork> take_pending(const LibraryReading& reading);
// Nothing when the library has no such panel.
std::optional<PanelPiece> take_panel(const library::Model& model, const PANELID& id);
FindPiece find_label(const library::Model& model, const std::string& label);

// The pieces as JSON.
nlohmann::json overview_json(const Overview& o);
nlohmann::json panel_json(const PanelPiece& p);
nlohmann::json find_json(const FindPiece& f);
nlohmann::json pending_json(const std::vector<PendingWork>& pending, std::size_t total);

// The pieces' parameters as a request gives them. Each answers "" when the
// text is good and otherwise what is wrong with it, for a 400.
std::string lsm_from_text(const std::string& text, LSMID& id);
std::string panel_from_text(const LSMID& lsm, const std::string& text, PANELID& id);
std::string start_from_text(const std::string& name, const std::string& text, std::size_t& at);
std::string label_from_text(const std::string& text);

// The status page: the overview, the requests that wait, the recent ones
// and the fault rules; with `panel` that panel as text, with `find` where
// its label is.
std::string status_page(const Overview& o, const std::vector<PendingWork>& pending,
                        const std::vector<RequestRecord>& recent, const std::vector<FaultRule>& faults,
                        const std::optional<PanelPiece>& panel, const std::optional<FindPiece>& find);

}  // namespace ssisim

#endif
