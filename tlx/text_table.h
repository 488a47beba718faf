// Plain text tables for the text reports: columns padded to their widest
// cell, separated by two blanks, the last column unpadded.
#ifndef TOLMA_TLX_TEXT_TABLE_H
#define TOLMA_TLX_TEXT_TABLE_H

#include <string>
#include <vector>

class TextTable {
 public:
  explicit TextTable(std::vector<std::string> heading) { rows_.push_back(std::move(heading)); }
  void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
  std::string str() const;

 private:
  std::vector<std::vector<std::string>> rows_;
};

#endif
