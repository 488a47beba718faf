// The table of command groups: a call that names a subcommand sets up the
// group the table gives for that name alone, so each row must list exactly
// the subcommands its group adds, and no name may be in two rows.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "commands.h"

namespace {

std::vector<std::string> st_added_by(CommandGroup group) {
  Context ctx;
  CLI::App app{"tlx", "tlx"};
  group(app, ctx);
  std::vector<std::string> names;
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
    names.push_back(sub->get_name());
  return names;
}

TEST(CommandGroups, EachRowNamesExactlyTheSubcommandsItsGroupAdds) {
  std::set<std::string> seen;
  for (const GroupEntry& entry : command_groups()) {
    std::vector<std::string> listed(entry.subcommands.begin(), entry.subcommands.end());
    std::vector<std::string> added = st_added_by(entry.add);
    EXPECT_EQ(listed, added);
    for (const std::string& name : added) {
      EXPECT_TRUE(seen.insert(name).second) << name << " is in two rows";
      ASSERT_NE(group_of(name), nullptr) << name;
      EXPECT_EQ(group_of(name)->add, entry.add) << name;
    }
  }
  EXPECT_EQ(group_of("no-such-subcommand"), nullptr);
  EXPECT_EQ(group_of(""), nullptr);
}

}  // namespace
