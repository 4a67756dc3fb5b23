// The line editor of GetInput: keys in, the answer and what the two screens must show out.
// It knows nothing of the line or the screens, so typing, rubbing out and word wrap are tested
// as tables of keys.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gramble {

// What a key does to the screens; the kit applies these in order.
struct EditAction {
  enum class Kind {
    kEcho,    // write text at the cursor
    kBell,    // a key dropped at the maximum length
    kRubOut,  // one cell back (to column of the row above when row_up), a blank written there
    kWrap,    // text blanks out the tail at column, then the tail again on the next row
    kUnwrap,  // the cursor up one row to column
  };
  Kind kind;
  std::string text{};
  int column = 0;
  bool row_up = false;
  bool operator==(const EditAction&) const = default;
};

class LineEditor {
 public:
  // Columns run 1..80; start_column is where typing begins, after the prompt.
  LineEditor(int max_length, bool return_at_max, bool echo, int start_column);

  // A printable character.
  std::vector<EditAction> Type(char c);
  std::vector<EditAction> Backspace();

  // Return at the maximum length has been reached.
  bool Full() const { return full_; }
  // The wrapped lines joined, then the line being typed.
  std::string Answer() const;
  // The line being typed (what follows the last wrap).
  const std::string& Current() const { return current_; }

 private:
  std::size_t Length() const { return wrapped_length_ + current_.size(); }

  int max_length_;
  bool return_at_max_;
  bool echo_;
  int start_column_;
  int column_;
  bool full_ = false;
  std::string current_;
  std::vector<std::string> wrapped_;
  std::size_t wrapped_length_ = 0;
};

}  // namespace gramble
