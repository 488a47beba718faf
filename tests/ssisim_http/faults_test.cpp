// The fault table: a rule applies to its command, is used up by its count,
// a seeded probability repeats its sequence, and the JSON form of a rule is
// read strictly.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "protocol/faults.h"

namespace {

using namespace ssisim;

// A count of 0 sets no limit and a probability of 1 acts on each matching request. The fields not
// set here, such as any_command and bytes, keep their defaults until a test sets them.
FaultRule st_rule(FaultKind kind, COMMAND command, int count = 0, double probability = 1, uint64_t seed = 0) {
  FaultRule r;
  r.kind = kind;
  r.command = command;
  r.count = count;
  r.probability = probability;
  r.seed = seed;
  return r;
}

TEST(FaultTable, ARuleActsOnItsCommandUntilItsCountIsUsedUp) {
  FaultTable t;
  t.add(st_rule(FaultKind::no_final, COMMAND_MOUNT, 2));
  // Asking for another command or another kind does not use up the rule: after these two misses
  // both of its uses are still there.
  EXPECT_FALSE(t.take(FaultKind::no_final, COMMAND_DISMOUNT));
  EXPECT_FALSE(t.take(FaultKind::no_ack, COMMAND_MOUNT));
  EXPECT_TRUE(t.take(FaultKind::no_final, COMMAND_MOUNT));
  // transport() draws on the same count as take(). The call above was the first use and this is
  // the second, so the next call finds nothing and the rule has left the table.
  EXPECT_TRUE(t.transport(COMMAND_MOUNT).no_final);
  EXPECT_FALSE(t.transport(COMMAND_MOUNT).any());
  EXPECT_TRUE(t.rules().empty());

  FaultRule every = st_rule(FaultKind::cut, COMMAND_MOUNT);
  // This flag outweighs the command in the rule: it was made for MOUNT, yet it acts on QUERY
  // below.
  every.any_command = true;
  every.bytes = 10;
  t.add(every);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t.transport(static_cast<COMMAND>(COMMAND_QUERY)).cut_after, 10u);
  EXPECT_EQ(t.rules().at(0).applied, 3u);
  EXPECT_EQ(t.clear(COMMAND_QUERY), 0u);  // a rule for every command is not one of QUERY's
  EXPECT_EQ(t.clear(), 1u);

  // The table is bounded: rules that would overfill it are refused together.
  EXPECT_TRUE(t.add(std::vector<FaultRule>(FaultTable::MAX_RULES - 1, every)));
  // One place is still free, but the two rules together need two. Neither is added, so the size
  // stays at MAX_RULES - 1.
  EXPECT_FALSE(t.add(std::vector<FaultRule>(2, every)));
  EXPECT_EQ(t.rules().size(), FaultTable::MAX_RULES - 1);
}

TEST(FaultTable, ASeededProbabilityRepeatsItsSequence) {
  // Each call builds a new table, so the draws start again from the seed. With a shared table the
  // second sequence would carry on where the first stopped.
  auto sequence = [](uint64_t seed) {
    FaultTable t;
    t.add(st_rule(FaultKind::fail, COMMAND_MOUNT, 0, 0.3, seed));
    std::string hits;
    for (int i = 0; i < 64; ++i) hits += t.take(FaultKind::fail, COMMAND_MOUNT) ? 'x' : '.';
    return hits;
  };
  std::string a = sequence(42);
  EXPECT_EQ(a, sequence(42));
  EXPECT_NE(a, sequence(43));
  // A hit and a miss must both occur in the 64 draws; otherwise a probability taken as 0 or 1
  // would pass the comparison of equal seeds.
  EXPECT_NE(a.find('x'), std::string::npos);
  EXPECT_NE(a.find('.'), std::string::npos);

  FaultTable never;
  never.add(st_rule(FaultKind::fail, COMMAND_MOUNT, 0, 0.0, 1));
  for (int i = 0; i < 32; ++i) EXPECT_FALSE(never.take(FaultKind::fail, COMMAND_MOUNT));
}

TEST(FaultRuleJson, ReadsTheRulesAndRefusesAnythingElse) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {R"({"kind": "fail", "command": "MOUNT", "status": "STATUS_LIBRARY_BUSY", "count": 2})", true},
      {R"({"kind": "fail", "command": "mount", "status": "library_busy"})", true},
      {R"({"kind": "delay", "command": "COMMAND_DISMOUNT", "seconds": 0.25})", true},
      {R"({"kind": "cut", "bytes": 100, "probability": 0.5, "seed": 7})", true},
      {R"({"kind": "slow_write", "command": "*"})", true},
      {R"({"kind": "no_ack", "command": "QUERY"})", true},
      {R"([])", false},
      {R"({"kind": "explode"})", false},
      {R"({"kind": "fail", "command": "MOUNT"})", false},  // no status
      {R"({"kind": "fail", "status": "NO_SUCH_STATUS"})", false},
      {R"({"kind": "no_ack", "command": "FLY"})", false},
      {R"({"kind": "no_ack", "status": "SUCCESS"})", false},  // only fail takes a status
      {R"({"kind": "delay", "command": "MOUNT"})", false},    // no seconds
      {R"({"kind": "delay", "seconds": -1})", false},
      {R"({"kind": "delay", "seconds": 1e300})", false},
      {R"({"kind": "cut"})", false},  // no bytes
      {R"({"kind": "cut", "bytes": 0})", false},
      {R"({"kind": "cut", "bytes": 10.5})", false},
      {R"({"kind": "no_final", "bytes": 10})", false},
      {R"({"kind": "no_final", "probability": 1.5})", false},
      {R"({"kind": "no_final", "count": -1})", false},
      {R"({"kind": "no_final", "count": "2"})", false},
      {R"({"kind": "no_final", "seed": 1e30})", false},
      {R"({"kind": "no_final", "colour": "red"})", false},
  };
  for (const Case& c : cases) {
    FaultRule rule;
    std::string error;
    EXPECT_EQ(fault_rule_from_json(nlohmann::json::parse(c.text), rule, error), c.ok) << c.text << ": " << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.text;
    }
  }
  FaultRule rule;
  std::string error;
  ASSERT_TRUE(fault_rule_from_json(nlohmann::json::parse(cases[3].text), rule, error));
  EXPECT_TRUE(rule.any_command);
  EXPECT_EQ(rule.bytes, 100u);
  EXPECT_EQ(rule.seed, 7u);
  FaultRule back;
  ASSERT_TRUE(fault_rule_from_json(
      [&] {
        nlohmann::json j = fault_rule_to_json(rule);
        j.erase("applied");
        return j;
      }(),
      back, error))
      << error;
  EXPECT_EQ(back.bytes, rule.bytes);
  EXPECT_EQ(back.probability, rule.probability);
}

}  // namespace
