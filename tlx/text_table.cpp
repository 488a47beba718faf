/*
 * Lays out the collected rows in two passes, first finding the widest cell of each column and then
 * writing padded lines, so rows may differ in length.
 */
#include "text_table.h"

std::string TextTable::str() const {
  std::vector<size_t> width;
  for (const auto& row : rows_)
    for (size_t i = 0; i < row.size(); ++i) {
      if (width.size() <= i) width.push_back(0);
      if (row[i].size() > width[i]) width[i] = row[i].size();
    }
  std::string out;
  for (const auto& row : rows_) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // In a column of width 5, "ab" is followed by 5 - 2 + 2 = 5 blanks.
      if (i + 1 < row.size()) line += std::string(width[i] - row[i].size() + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}
