// A volume label in eight bytes, for the tables that hold a library's
// volumes (a million of them is a supported size): up to six characters
// packed into one number, first character highest, so that labels compare
// and order exactly as their text does.
//
// It reads as text where text is wanted (it converts to std::string, joins
// strings with +, prints), and is made from text implicitly, so that a
// lookup by a label given as text needs no conversion at the call.
// Text that is no label (longer than six characters, or holding a NUL)
// keeps its first six characters with a mark that makes it equal no label.
#ifndef SSISIM_LIBRARY_LABEL_H
#define SSISIM_LIBRARY_LABEL_H

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace ssisim::library {

class Label {
 public:
  static constexpr std::size_t MAX_SIZE = 6;

  Label() = default;
  Label(std::string_view text) : bits_(pack(text)) {}
  Label(const std::string& text) : bits_(pack(text)) {}
  Label(const char* text) : bits_(pack(text)) {}

  std::size_t size() const {
    std::size_t n = 0;
    while (n < MAX_SIZE && byte(n) != 0) ++n;
    return n;
  }
  bool empty() const { return bits_ == 0; }
  // The characters, at most MAX_SIZE.
  std::string str() const {
    std::string out(size(), '\0');
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(byte(i));
    return out;
  }
  operator std::string() const { return str(); }

  friend bool operator==(const Label&, const Label&) = default;
  friend std::strong_ordering operator<=>(const Label& a, const Label& b) { return a.bits_ <=> b.bits_; }
  friend std::string operator+(const std::string& a, const Label& b) { return a + b.str(); }
  friend std::string operator+(const Label& a, const std::string& b) { return a.str() + b; }
  friend std::ostream& operator<<(std::ostream& out, const Label& l);
  // For JSON writers that look for to_json beside the type (no dependency
  // on any of them here).
  template <typename Json>
  friend void to_json(Json& j, const Label& l) {
    j = l.str();
  }

 private:
  // The mark of text that is no label, in the bits below the characters.
  static constexpr uint64_t FOREIGN = 0xffff;
  static constexpr uint64_t pack(std::string_view text) {
    uint64_t bits = 0;
    bool foreign = text.size() > MAX_SIZE;
    for (std::size_t i = 0; i < MAX_SIZE && i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      foreign = foreign || c == 0;
      bits |= static_cast<uint64_t>(c) << (56 - 8 * i);
    }
    return foreign ? bits | FOREIGN : bits;
  }
  unsigned byte(std::size_t i) const { return static_cast<unsigned>(bits_ >> (56 - 8 * i)) & 0xffu; }
  uint64_t bits_ = 0;
};

}  // namespace ssisim::library

#endif
