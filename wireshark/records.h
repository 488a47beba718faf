// The records, bodies and constants the dissector is generated from.
#ifndef TOLMA_WIRESHARK_RECORDS_H
#define TOLMA_WIRESHARK_RECORDS_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "layout.h"

namespace dissector_gen {

// Which record is the body of a message: by kind, packet version (0: every
// version without an entry of its own), command, message option bit that
// must be set (0: none) and extended option bit that must be set (0: none).
// An empty record name: the message has no body. `whole_header`: the body
// follows the whole message header even when its EXTENDED bit is clear, at
// every packet version.
struct Body {
  enum Kind { request, response };
  Kind kind;
  int32_t version;
  int32_t command;
  uint8_t message_option;
  uint32_t extended_option;
  const char* record;
  bool whole_header = false;
};

struct Constants {
  int ipc_header_size = 0;
  int max_message_size = 0;
  int csi_header_size = 0;
  int csi_adi_header_size = 0;
  int v0_header_size = 0;
  int message_header_size = 0;
  int extended = 0;
  int acknowledge = 0;
  int intermediate = 0;
  int type_ssi = 0;
  std::vector<int32_t> event_log_types;
  int command_last = 0;
  int version_last = 0;
  std::vector<std::pair<uint32_t, const char*>> message_options;
  std::vector<std::pair<uint32_t, const char*>> extended_options;
  std::map<std::string, std::vector<std::pair<long, const char*>>> enums;
  std::vector<std::pair<long, const char*>> typed_ids;
  std::map<std::string, std::size_t> leaf_widths;  // kinds of a fixed width
  // Offsets and sizes the dissector's own code reads by name (K.<name>).
  std::vector<std::pair<const char*, std::size_t>> offsets;
};

std::vector<Record> records();
std::vector<Body> bodies();
Constants constants();

}  // namespace dissector_gen

#endif
