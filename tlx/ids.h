// Identifiers on the command line and in reports: parsing the text forms
// ("0,0,10,1"), checking volume labels, and the JSON of every identifier
// (its text form under "id" and each component as a number).
#ifndef TOLMA_TLX_IDS_H
#define TOLMA_TLX_IDS_H

#include <optional>
#include <string>

#include "identifier.h"
#include "output.h"

// Each parser takes the whole text: decimal components 0 to 127 separated
// by commas, nothing else. std::nullopt when the text is not such an id.
std::optional<ACS> parse_acs(const std::string& text);
std::optional<LSMID> parse_lsm(const std::string& text);
std::optional<CAPID> parse_cap(const std::string& text);
std::optional<PANELID> parse_panel(const std::string& text);
std::optional<DRIVEID> parse_drive(const std::string& text);
std::optional<PORTID> parse_port(const std::string& text);
std::optional<CELLID> parse_cell(const std::string& text);
// A pool number, 0 to 65534.
std::optional<POOL> parse_pool(const std::string& text);
// A volume label: 1 to 6 letters, digits or the characters $ # - _;
// lower-case letters are taken as the upper-case ones.
std::optional<VOLID> parse_volume(const std::string& text);
// A range of volume labels, "VOL001..VOL009", or one label alone (a range
// of one). Labels may hold '-', so ranges are written with "..".
std::optional<VOLRANGE> parse_volume_range(const std::string& text);
// Why `text` is not a volume label, for messages.
std::string volume_label_problem(const std::string& text);

// Text forms.
std::string text_of(ACS acs);
std::string text_of(const LSMID& id);
std::string text_of(const CAPID& id);
std::string text_of(const PANELID& id);
std::string text_of(const DRIVEID& id);
std::string text_of(const PORTID& id);
std::string text_of(const CELLID& id);
// The label, up to its first NUL and at most 6 characters.
std::string text_of(const VOLID& id);

// A volume label as JSON text: valid UTF-8 (json_text.h) whatever bytes
// the label holds.
Json label_json(const VOLID& id);

// {"id": "0,0,10,1", "acs": 0, "lsm": 0, "panel": 10, "drive": 1}
Json json_of(ACS acs);
Json json_of(const LSMID& id);
Json json_of(const CAPID& id);
Json json_of(const PANELID& id);
Json json_of(const DRIVEID& id);
Json json_of(const PORTID& id);
Json json_of(const CELLID& id);

inline bool same(ACS a, ACS b) { return a == b; }
bool same(const DRIVEID& a, const DRIVEID& b);
bool same(const CAPID& a, const CAPID& b);
bool same(const CELLID& a, const CELLID& b);
bool same(const LSMID& a, const LSMID& b);
bool same(const PORTID& a, const PORTID& b);
bool same(const VOLID& a, const VOLID& b);

#endif
