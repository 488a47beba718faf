// A string in the space of one pointer, for text that most entries of a
// large table leave empty (the user of a lock, on a million volumes): empty
// costs nothing beyond the pointer, other text one allocation of its size.
// It reads as text where text is wanted, as Label does.
#ifndef SSISIM_LIBRARY_COMPACT_STRING_H
#define SSISIM_LIBRARY_COMPACT_STRING_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace ssisim::library {

class CompactString {
 public:
  CompactString() = default;
  CompactString(std::string_view text) { assign(text); }
  CompactString(const std::string& text) { assign(text); }
  CompactString(const char* text) { assign(text); }
  CompactString(const CompactString& other) { assign(other.view()); }
  CompactString(CompactString&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  CompactString& operator=(const CompactString& other) {
    if (this != &other) assign(other.view());
    return *this;
  }
  CompactString& operator=(CompactString&& other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~CompactString() { delete[] p_; }

  bool empty() const { return p_ == nullptr; }
  std::size_t size() const {
    if (p_ == nullptr) return 0;
    uint32_t n = 0;
    std::memcpy(&n, p_, sizeof n);
    return n;
  }
  // NUL-terminated, as std::string's.
  const char* data() const { return p_ == nullptr ? "" : p_ + sizeof(uint32_t); }
  const char* c_str() const { return data(); }
  std::string_view view() const { return {data(), size()}; }
  std::string str() const { return std::string(view()); }
  operator std::string() const { return str(); }
  std::string substr(std::size_t pos, std::size_t n = std::string::npos) const { return str().substr(pos, n); }

  friend bool operator==(const CompactString& a, const CompactString& b) { return a.view() == b.view(); }
  friend std::string operator+(const std::string& a, const CompactString& b) { return a + b.str(); }
  friend std::string operator+(const CompactString& a, const std::string& b) { return a.str() + b; }
  friend std::ostream& operator<<(std::ostream& out, const CompactString& s);
  template <typename Json>
  friend void to_json(Json& j, const CompactString& s) {
    j = s.str();
  }

 private:
  void assign(std::string_view text) {
    char* p = nullptr;
    if (!text.empty()) {
      const auto n = static_cast<uint32_t>(text.size());
      p = new char[sizeof n + text.size() + 1];
      std::memcpy(p, &n, sizeof n);
      std::memcpy(p + sizeof n, text.data(), text.size());
      p[sizeof n + text.size()] = '\0';
    }
    delete[] p_;
    p_ = p;
  }
  char* p_ = nullptr;  // the size, the characters and a NUL; null when empty
};

}  // namespace ssisim::library

#endif
