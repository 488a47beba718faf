/*
 * Appends brackets and scalar values to the caller's string. Whatever starts a value calls
 * before_value first, so the comma, line break and pending key are settled before its text.
 */
#include "json_writer.h"

#include <charconv>

#include "json_text.h"

void JsonWriter::newline(std::size_t depth) {
  out_ += '\n';
  out_.append(2 * depth, ' ');
}

void JsonWriter::open(char bracket) {
  before_value();
  out_ += bracket;
  filled_.push_back(0);
}

void JsonWriter::close(char bracket) {
  // Read before the pop, which discards it. The bracket is then indented at the parent's depth,
  // and an empty container stays "{}" or "[]".
  const bool filled = filled_.back();
  filled_.pop_back();
  if (indented_ && filled) newline(base_ + filled_.size());
  out_ += bracket;
}

void JsonWriter::string(std::string_view text) {
  before_value();
  append_json_string(out_, text);
}

void JsonWriter::number(std::int64_t value) {
  before_value();
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out_.append(digits, end);
}

void JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void JsonWriter::null() {
  before_value();
  out_ += "null";
}
