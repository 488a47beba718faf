// Faults the simulator plays while it runs: the library profile's scripted
// failures and durations (--fail, --delay) and faults of the transport (an
// acknowledgement or a final response left out, a final response sent twice,
// a response cut off, a response written slowly). Rules are added and
// cleared at run time through the status server; each applies to one
// command or to every command, either a number of times or always, and
// either to every request it matches or with a probability drawn from a
// generator seeded by the rule, so that a run repeats.
//
// The table is shared by the event loop, which takes rules as requests
// arrive, and the status server's thread, which changes them: every member
// is safe to call from either.
#ifndef SSISIM_PROTOCOL_FAULTS_H
#define SSISIM_PROTOCOL_FAULTS_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "defs.h"

namespace ssisim {

enum class FaultKind : uint8_t {
  fail,         // the final response carries `status` (library profile)
  delay,        // the final response follows after `delay_ms` (library profile)
  no_ack,       // the acknowledgement is not sent
  no_final,     // the final response is not sent
  final_twice,  // the final response is sent twice
  cut,          // the final response's connection ends after `bytes` bytes
  slow_write,   // every response is written `bytes` bytes at a time, `delay_ms` apart
};

struct FaultRule {
  FaultKind kind = FaultKind::fail;
  bool any_command = false;  // true: every command; else `command`
  COMMAND command{};
  STATUS status = STATUS_SUCCESS;  // fail
  int delay_ms = 0;                // delay; slow_write: the pause between pieces
  std::size_t bytes = 0;           // cut: bytes written; slow_write: bytes per piece
  int count = 0;                   // how many more requests it applies to; 0: no limit
  double probability = 1.0;        // chance that a matching request is affected
  uint64_t seed = 0;
  // How many requests the rule was applied to so far.
  uint64_t applied = 0;
};

// What the transport faults do to the responses of one request.
struct TransportPlan {
  bool no_ack = false;
  bool no_final = false;
  bool final_twice = false;
  std::size_t cut_after = 0;   // 0: the whole message
  std::size_t slow_piece = 0;  // 0: written at once
  int slow_pause_ms = 0;
  bool any() const { return no_ack || no_final || final_twice || cut_after > 0 || slow_piece > 0; }
};

// "no_ack cut=100" and the like; "" when the plan changes nothing.
std::string transport_plan_text(const TransportPlan& plan);

class FaultTable {
 public:
  static constexpr std::size_t MAX_RULES = 256;
  // Adds a rule behind those already there.
  void add(const FaultRule& rule) { add(std::vector<FaultRule>{rule}); }
  // Adds the rules, all or (when they would make more than MAX_RULES) none.
  bool add(const std::vector<FaultRule>& rules);
  // Removes every rule (`command` empty) or those of one command; how many.
  std::size_t clear(std::optional<COMMAND> command = std::nullopt);
  // The rules as they stand, counts and applications included.
  std::vector<FaultRule> rules() const;

  // The first rule of `kind` for `command` that applies to this request; a
  // rule with a count is used up by it. Every rule of that kind for the
  // command that is tried draws from its generator once.
  std::optional<FaultRule> take(FaultKind kind, COMMAND command);
  // The transport faults for one request of `command`.
  TransportPlan transport(COMMAND command);

 private:
  struct Entry {
    FaultRule rule;
    std::mt19937_64 random;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

// The rule's form in the status server's JSON:
//   {"kind": "fail", "command": "MOUNT", "status": "STATUS_LIBRARY_BUSY", "count": 2}
//   {"kind": "delay", "command": "MOUNT", "seconds": 1.5}
//   {"kind": "cut", "command": "QUERY", "bytes": 100, "probability": 0.5, "seed": 7}
//   {"kind": "slow_write", "bytes": 16, "pause_ms": 50}   (no command: every command)
// False with a message in `error` for anything else.
bool fault_rule_from_json(const nlohmann::json& value, FaultRule& rule, std::string& error);
nlohmann::json fault_rule_to_json(const FaultRule& rule);
std::string_view fault_kind_name(FaultKind kind);

// Names of commands and statuses that any thread may take ("COMMAND 99"
// for a value without a name).
std::string command_name(COMMAND command);
std::string status_name(STATUS status);

// Command and status names as the command line and the JSON give them:
// the enumerator name with or without its prefix, in any case.
bool command_from_name(std::string_view name, COMMAND& out);
bool status_from_name(std::string_view name, STATUS& out);

}  // namespace ssisim

#endif
