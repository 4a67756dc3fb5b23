#pragma once

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace gramble {

// A text of at most N bytes held in place, for the fields of the entries a list holds by the
// thousand (a month's ranking, the league's standings): a heap allocation each cost more than
// the rest of building an entry.
template <std::size_t N>
class StoredText {
 public:
  StoredText() = default;
  StoredText(std::string_view text) : size_(static_cast<unsigned char>(std::min(text.size(), N))) {
    text.copy(bytes_, size_);
  }
  StoredText(const std::string& text) : StoredText(std::string_view(text)) {}
  StoredText(const char* text) : StoredText(std::string_view(text)) {}
  operator std::string_view() const { return {bytes_, size_}; }
  std::string_view View() const { return {bytes_, size_}; }
  bool starts_with(std::string_view prefix) const { return View().starts_with(prefix); }
  char operator[](std::size_t i) const { return bytes_[i]; }
  friend bool operator==(const StoredText& a, std::string_view b) { return a.View() == b; }
  friend std::ostream& operator<<(std::ostream& out, const StoredText& t) {
    return out << t.View();
  }

 private:
  static_assert(N < 256);
  char bytes_[N] = {};
  unsigned char size_ = 0;
};

}  // namespace gramble
