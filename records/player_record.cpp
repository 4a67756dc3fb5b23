#include "records/player_record.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/text.h"

namespace gramble {
namespace {

char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

namespace f = player_fields;
using R = PlayerRecord;

// The record in file order, for packing and unpacking alike.
constexpr auto kLayout = std::tuple{Trimmed(&R::Month, f::kMonth),
                                    Trimmed(&R::Name, f::kName),
                                    Bound(&R::Score, f::kScore),
                                    Bound(&R::Plays, f::kPlays),
                                    Trimmed(&R::LastPlayDate, f::kLastPlayDate),
                                    Bound(&R::GamesToday, f::kGamesToday),
                                    Trimmed(&R::UseColor, f::kUseColor),
                                    Bound(&R::Reserved, f::kReserved)};

}  // namespace

std::string PackPlayerRecord(const PlayerRecord& record) {
  std::string bytes(kPlayerRecordSize, '\0');
  RecordWriter out(bytes);
  PutFields(out, record, kLayout);
  return bytes;
}

PlayerRecord UnpackPlayerRecord(std::string_view bytes) {
  PlayerRecord record;
  GetFields(RecordReader(bytes), record, kLayout);
  return record;
}

std::string PlayerNameKey(std::string_view name) {
  std::string key(TrimTrailingBlanks(name.substr(0, kPlayerNameWidth)));
  key = UpperAscii(key);
  return key;
}

bool SamePlayerName(std::string_view a, std::string_view b) {
  return PlayerNameKey(a) == PlayerNameKey(b);
}

bool RecordHasName(std::string_view packed, std::string_view key) {
  const std::string_view name =
      TrimTrailingBlanks(packed.substr(player_fields::kName.offset, player_fields::kName.width));
  if (name.size() != key.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (UpperLetter(name[i]) != key[i]) return false;
  }
  return true;
}

namespace {

// 32 to 126 and 128 to 254.
bool IsShownByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 32 && byte != 127 && byte != 255;
}

// Whether any of the n bytes at text is not shown, eight at a time: a byte below 32, 127 or 255
// in a word sets its high bit in the sum (each test is exact for the word as a whole).
bool AnyHidden(const char* text, std::size_t n) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  std::uint64_t found = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text + i, 8);
    const std::uint64_t del = w ^ (kOnes * 0x7f);
    found |= ((w - kOnes * 32) & ~w & kHigh)   // below 32
             | ((del - kOnes) & ~del & kHigh)  // 127
             | ((~w - kOnes) & w & kHigh);     // 255
  }
  for (; i < n; ++i) found |= IsShownByte(text[i]) ? 0 : 1;
  return found != 0;
}

}  // namespace

std::string ShownName(std::string_view name) {
  std::string shown(name.size(), '\0');
  std::size_t length = 0;
  for (const char c : name) {
    if (IsShownByte(c)) shown[length++] = c;
  }
  shown.resize(length);
  return shown;
}

std::string Shown(std::string_view text, std::size_t width) {
  std::string shown;
  AppendShown(shown, text, width);
  return shown;
}

void AppendShown(std::string& out, std::string_view text, std::size_t width) {
  const std::size_t start = out.size();
  out.append(width, ' ');
  FillShown(out.data() + start, text, width);
}

void FillShown(char* field, std::string_view text, std::size_t width) {
  // Nearly every text is printable already, and then its first width bytes are the field: they
  // are checked together and copied whole.
  const std::size_t copied = std::min(text.size(), width);
  if (!AnyHidden(text.data(), copied)) {
    std::memcpy(field, text.data(), copied);
    return;
  }
  std::size_t length = 0;
  for (const char c : text) {
    if (length == width) break;
    if (IsShownByte(c)) field[length++] = c;
  }
}

std::string ShownTrimmed(std::string_view text) {
  return std::string(TrimTrailingBlanks(ShownName(text)));
}

std::string MonthText(const PlayDay& day) { return TwoDigits(day.month); }

bool MonthHasChanged(const PlayerRecord& first, const PlayDay& today) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const std::string& month = first.Month;
  // A damaged record 1 tells no month: the file and its players are kept.
  if (month.size() != 2 || !digit(month[0]) || !digit(month[1]) || month < "01" || month > "12") {
    return false;
  }
  if (month != MonthText(today)) return true;
  const std::string& date = first.LastPlayDate;
  if (date.size() != 8 || !digit(date[6]) || !digit(date[7])) return false;
  return date.substr(6, 2) != TwoDigits(today.year);
}

double RunningScoreOf(double stored) { return std::isfinite(stored) ? stored : 0; }

PlayerRecord NewPlayerRecord(std::string_view name, const PlayDay& today) {
  return {.Month = MonthText(today),
          .Name = PlayerNameKey(name),
          .Score = 0,
          .Plays = 1,
          .LastPlayDate = DateText(today),
          .GamesToday = 1,
          .UseColor = "Y"};
}

}  // namespace gramble
