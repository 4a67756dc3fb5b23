#include "doorkit/line_editor.h"

#include <algorithm>

namespace gramble {
namespace {

constexpr int kLastColumn = 80;
// A line wraps once the cursor has passed this column.
constexpr int kWrapColumn = 79;

}  // namespace

LineEditor::LineEditor(int max_length, bool return_at_max, bool echo, int start_column)
    : max_length_(max_length),
      return_at_max_(return_at_max),
      echo_(echo),
      start_column_(start_column),
      column_(start_column) {}

std::vector<EditAction> LineEditor::Type(char c) {
  const std::size_t max = max_length_ > 0 ? static_cast<std::size_t>(max_length_) : 0;
  if (max > 0 && Length() >= max && !return_at_max_) return {{EditAction::Kind::kBell}};
  std::vector<EditAction> actions;
  if (echo_) {
    actions.push_back({EditAction::Kind::kEcho, std::string(1, c)});
    // The kit's cursor stops at the last column; so does ours.
    column_ = std::min(column_ + 1, kLastColumn);
  }
  current_ += c;
  const auto blank = current_.rfind(' ');
  if (column_ > kWrapColumn && blank != std::string::npos) {
    std::string tail = current_.substr(blank + 1);
    wrapped_.push_back(current_.substr(0, blank + 1));
    wrapped_length_ += wrapped_.back().size();
    actions.push_back({EditAction::Kind::kWrap, tail, column_ - static_cast<int>(tail.size())});
    column_ = 1 + static_cast<int>(tail.size());
    current_ = std::move(tail);
  }
  if (max > 0 && return_at_max_ && Length() >= max) full_ = true;
  return actions;
}

std::vector<EditAction> LineEditor::Backspace() {
  if (!current_.empty()) {
    current_.pop_back();
    const bool row_up = column_ <= 1;
    column_ = row_up ? kLastColumn : column_ - 1;
    return {{EditAction::Kind::kRubOut, "", column_, row_up}};
  }
  if (wrapped_.empty()) return {};
  current_ = std::move(wrapped_.back());
  wrapped_.pop_back();
  wrapped_length_ -= current_.size();
  const int length = static_cast<int>(current_.size());
  column_ = std::min((wrapped_.empty() ? start_column_ : 1) + length, kLastColumn);
  return {{EditAction::Kind::kUnwrap, "", column_, true}};
}

std::string LineEditor::Answer() const {
  std::string joined;
  for (const auto& line : wrapped_) joined += line;
  return joined + current_;
}

}  // namespace gramble
