// JSON text written straight into a string, value by value, with no
// document built: for reports too long to hold. The layout is the one the
// JSON library's dump gives a whole document (on one line, or indented two
// spaces a level), so a streamed report reads byte for byte like the
// gathered one. Strings go through append_json_string (json_text.h).
#ifndef TOLMA_TLX_JSON_WRITER_H
#define TOLMA_TLX_JSON_WRITER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class JsonWriter {
 public:
  // `depth`: how many levels in the first value stands (for a value that
  // goes inside a document written by other means).
  JsonWriter(std::string& out, bool indented, int depth = 0) : out_(out), indented_(indented), base_(depth) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  // A member's name, our own: ASCII with no quote, backslash or control
  // character, so it is written as it is. The member's value follows.
  JsonWriter& key(std::string_view name) {
    before_value();
    out_ += '"';
    out_.append(name);
    out_.append(indented_ ? "\": " : "\":", indented_ ? 3 : 2);
    after_key_ = true;
    return *this;
  }

  void string(std::string_view text);
  void number(std::int64_t value);
  void boolean(bool value);
  void null();

 private:
  // The comma and line break before a value, unless it follows its name.
  void before_value() {
    if (after_key_) {
      after_key_ = false;
    } else if (!filled_.empty()) {
      if (filled_.back()) out_ += ',';
      filled_.back() = 1;
      if (indented_) newline(base_ + filled_.size());
    }
  }
  void open(char bracket);
  void close(char bracket);
  void newline(std::size_t depth);
  std::string& out_;
  const bool indented_;
  const int base_;
  // For each open object or array, whether it has a member yet.
  std::vector<char> filled_;
  bool after_key_ = false;
};

#endif
