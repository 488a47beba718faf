#include "protocol/faults.h"

#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

#include "cl_names.h"

namespace ssisim {

namespace {

struct CommandName {
  const char* name;
  COMMAND command;
};
constexpr CommandName st_command_names[] = {
#define COMMAND_ENTRY(id, value, name) {#id, COMMAND_##id},
#include "command.def"
#undef COMMAND_ENTRY
};

struct KindName {
  FaultKind kind;
  const char* name;
};
constexpr KindName st_kind_names[] = {
    {FaultKind::fail, "fail"},
    {FaultKind::delay, "delay"},
    {FaultKind::no_ack, "no_ack"},
    {FaultKind::no_final, "no_final"},
    {FaultKind::final_twice, "final_twice"},
    {FaultKind::cut, "cut"},
    {FaultKind::slow_write, "slow_write"},
};

// Bounds that keep a rule from outside sensible.
constexpr int MAX_DELAY_MS = 86400 * 1000;
constexpr int MAX_PAUSE_MS = 60000;
constexpr std::size_t MAX_BYTES = 65536;
constexpr int MAX_COUNT = 1000000000;

bool st_same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A draw in [0, 1) that depends on the generator alone, not on the
// standard library's distributions.
double st_draw(std::mt19937_64& random) { return static_cast<double>(random() >> 11) * 0x1.0p-53; }

bool st_matches(const FaultRule& rule, FaultKind kind, COMMAND command) {
  return rule.kind == kind && (rule.any_command || rule.command == command);
}

}  // namespace

bool command_from_name(std::string_view name, COMMAND& out) {
  if (name.size() > 8 && st_same_word(name.substr(0, 8), "COMMAND_")) name.remove_prefix(8);
  for (const CommandName& c : st_command_names)
    if (st_same_word(name, c.name)) {
      out = c.command;
      return true;
    }
  return false;
}

bool status_from_name(std::string_view name, STATUS& out) {
  for (int s = 0; s < STATUS_END; ++s) {
    std::string_view full = cl_status(static_cast<STATUS>(s));
    if (st_same_word(name, full) || (full.size() > 7 && st_same_word(name, full.substr(7)))) {
      out = static_cast<STATUS>(s);
      return true;
    }
  }
  return false;
}

std::string command_name(COMMAND command) {
  for (const CommandName& c : st_command_names)
    if (c.command == command) return c.name;
  return "COMMAND " + std::to_string(static_cast<int>(command));
}

std::string status_name(STATUS status) {
  if (status >= 0 && status < STATUS_END) return cl_status(status);
  return "STATUS " + std::to_string(static_cast<int>(status));
}

std::string_view fault_kind_name(FaultKind kind) {
  for (const KindName& k : st_kind_names)
    if (k.kind == kind) return k.name;
  return "?";
}

bool FaultTable::add(const std::vector<FaultRule>& rules) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (entries_.size() + rules.size() > MAX_RULES) return false;
  for (const FaultRule& rule : rules) entries_.push_back(Entry{rule, std::mt19937_64(rule.seed)});
  return true;
}

std::size_t FaultTable::clear(std::optional<COMMAND> command) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t before = entries_.size();
  std::erase_if(entries_,
                [&](const Entry& e) { return !command || (!e.rule.any_command && e.rule.command == *command); });
  return before - entries_.size();
}

std::vector<FaultRule> FaultTable::rules() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<FaultRule> out;
  for (const Entry& e : entries_) out.push_back(e.rule);
  return out;
}

std::optional<FaultRule> FaultTable::take(FaultKind kind, COMMAND command) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    FaultRule& rule = it->rule;
    if (!st_matches(rule, kind, command)) continue;
    if (rule.probability < 1.0 && st_draw(it->random) >= rule.probability) continue;
    ++rule.applied;
    FaultRule taken = rule;
    if (rule.count > 0 && --rule.count == 0) entries_.erase(it);  // used up
    return taken;
  }
  return std::nullopt;
}

TransportPlan FaultTable::transport(COMMAND command) {
  TransportPlan plan;
  plan.no_ack = take(FaultKind::no_ack, command).has_value();
  plan.no_final = take(FaultKind::no_final, command).has_value();
  plan.final_twice = take(FaultKind::final_twice, command).has_value();
  if (auto cut = take(FaultKind::cut, command)) plan.cut_after = cut->bytes;
  if (auto slow = take(FaultKind::slow_write, command)) {
    plan.slow_piece = slow->bytes;
    plan.slow_pause_ms = slow->delay_ms;
  }
  return plan;
}

std::string transport_plan_text(const TransportPlan& plan) {
  std::string out;
  auto word = [&](const std::string& w) { out += (out.empty() ? "" : " ") + w; };
  if (plan.no_ack) word("no_ack");
  if (plan.no_final) word("no_final");
  if (plan.final_twice) word("final_twice");
  if (plan.cut_after > 0) word("cut=" + std::to_string(plan.cut_after));
  if (plan.slow_piece > 0)
    word("slow_write=" + std::to_string(plan.slow_piece) + "/" + std::to_string(plan.slow_pause_ms) + "ms");
  return out;
}

bool fault_rule_from_json(const nlohmann::json& value, FaultRule& rule, std::string& error) {
  using nlohmann::json;
  rule = FaultRule{};
  if (!value.is_object()) {
    error = "a fault rule is a JSON object";
    return false;
  }
  static const char* const known[] = {"kind",     "command", "status",      "seconds", "bytes",
                                      "pause_ms", "count",   "probability", "seed"};
  for (const auto& [key, v] : value.items()) {
    bool ok = false;
    for (const char* k : known) ok = ok || key == k;
    if (!ok) {
      error = "unknown field \"" + key + "\"";
      return false;
    }
  }
  auto text = [&](const char* key, std::string& out) {
    auto it = value.find(key);
    if (it == value.end()) return true;
    if (!it->is_string()) {
      error = std::string("\"") + key + "\" must be a string";
      return false;
    }
    out = it->get<std::string>();
    return true;
  };
  auto number = [&](const char* key, double low, double high, std::optional<double>& out) {
    auto it = value.find(key);
    if (it == value.end()) return true;
    if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < low || it->get<double>() > high) {
      error = std::string("\"") + key + "\" must be a number from " + std::to_string(low) + " to " +
              std::to_string(high);
      return false;
    }
    out = it->get<double>();
    return true;
  };

  std::string kind, command, status;
  if (!text("kind", kind) || !text("command", command) || !text("status", status)) return false;
  bool known_kind = false;
  for (const KindName& k : st_kind_names)
    if (kind == k.name) rule.kind = k.kind, known_kind = true;
  if (!known_kind) {
    error = "\"kind\" must be one of fail, delay, no_ack, no_final, final_twice, cut, slow_write";
    return false;
  }
  rule.any_command = command.empty() || command == "*";
  if (!rule.any_command && !command_from_name(command, rule.command)) {
    error = "unknown command \"" + command + "\"";
    return false;
  }
  if (rule.kind == FaultKind::fail) {
    if (!status_from_name(status, rule.status)) {
      error = status.empty() ? "a fail rule needs a \"status\"" : "unknown status \"" + status + "\"";
      return false;
    }
  } else if (!status.empty()) {
    error = "only a fail rule takes a \"status\"";
    return false;
  }

  std::optional<double> seconds, bytes, pause, count, probability;
  // Seeds are whole numbers a double carries exactly.
  std::optional<double> seed;
  if (!number("seconds", 0, MAX_DELAY_MS / 1000.0, seconds) || !number("bytes", 1, MAX_BYTES, bytes) ||
      !number("pause_ms", 0, MAX_PAUSE_MS, pause) || !number("count", 0, MAX_COUNT, count) ||
      !number("probability", 0, 1, probability) || !number("seed", 0, 9007199254740992.0, seed))
    return false;
  for (auto [name, v] : {std::pair{"bytes", bytes}, {"count", count}, {"seed", seed}, {"pause_ms", pause}})
    if (v && *v != std::floor(*v)) {
      error = std::string("\"") + name + "\" must be a whole number";
      return false;
    }
  if (rule.kind == FaultKind::delay) {
    if (!seconds) {
      error = "a delay rule needs \"seconds\"";
      return false;
    }
    rule.delay_ms = static_cast<int>(std::llround(*seconds * 1000));
  } else if (seconds) {
    error = "only a delay rule takes \"seconds\"";
    return false;
  }
  if (rule.kind == FaultKind::cut && !bytes) {
    error = "a cut rule needs \"bytes\"";
    return false;
  }
  if (bytes && rule.kind != FaultKind::cut && rule.kind != FaultKind::slow_write) {
    error = "only cut and slow_write rules take \"bytes\"";
    return false;
  }
  if (pause && rule.kind != FaultKind::slow_write) {
    error = "only a slow_write rule takes \"pause_ms\"";
    return false;
  }
  if (rule.kind == FaultKind::slow_write) {
    rule.bytes = bytes ? static_cast<std::size_t>(*bytes) : 16;
    rule.delay_ms = pause ? static_cast<int>(*pause) : 100;
  } else if (bytes) {
    rule.bytes = static_cast<std::size_t>(*bytes);
  }
  if (count) rule.count = static_cast<int>(*count);
  if (probability) rule.probability = *probability;
  if (seed) rule.seed = static_cast<uint64_t>(*seed);
  return true;
}

nlohmann::json fault_rule_to_json(const FaultRule& rule) {
  nlohmann::json out;
  out["kind"] = std::string(fault_kind_name(rule.kind));
  out["command"] = rule.any_command ? std::string("*") : command_name(rule.command);
  if (rule.kind == FaultKind::fail) out["status"] = status_name(rule.status);
  if (rule.kind == FaultKind::delay) out["seconds"] = rule.delay_ms / 1000.0;
  if (rule.kind == FaultKind::cut || rule.kind == FaultKind::slow_write) out["bytes"] = rule.bytes;
  if (rule.kind == FaultKind::slow_write) out["pause_ms"] = rule.delay_ms;
  out["count"] = rule.count;
  out["probability"] = rule.probability;
  out["seed"] = rule.seed;
  out["applied"] = rule.applied;
  return out;
}

}  // namespace ssisim
