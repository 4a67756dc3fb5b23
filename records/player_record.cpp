#include "records/player_record.h"

#include <cmath>

#include "base/text.h"

namespace gramble {
namespace {

char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string PackPlayerRecord(const PlayerRecord& record) {
  std::string bytes(kPlayerRecordSize, '\0');
  RecordWriter out(bytes);
  out.Put(player_fields::kMonth, record.Month);
  out.Put(player_fields::kName, record.Name);
  out.Put(player_fields::kScore, record.Score);
  out.Put(player_fields::kPlays, record.Plays);
  out.Put(player_fields::kLastPlayDate, record.LastPlayDate);
  out.Put(player_fields::kGamesToday, record.GamesToday);
  out.Put(player_fields::kUseColor, record.UseColor);
  out.Put(player_fields::kReserved, record.Reserved);
  return bytes;
}

PlayerRecord UnpackPlayerRecord(std::string_view bytes) {
  const RecordReader in(bytes);
  PlayerRecord record;
  record.Month = TrimTrailingBlanks(in.Get(player_fields::kMonth));
  record.Name = TrimTrailingBlanks(in.Get(player_fields::kName));
  record.Score = in.Get(player_fields::kScore);
  record.Plays = in.Get(player_fields::kPlays);
  record.LastPlayDate = TrimTrailingBlanks(in.Get(player_fields::kLastPlayDate));
  record.GamesToday = in.Get(player_fields::kGamesToday);
  record.UseColor = TrimTrailingBlanks(in.Get(player_fields::kUseColor));
  record.Reserved = in.Get(player_fields::kReserved);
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

std::string ShownName(std::string_view name) {
  std::string shown;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 32 && byte <= 126) || (byte >= 128 && byte <= 254)) shown.push_back(c);
  }
  return shown;
}

std::string Shown(std::string_view text, std::size_t width) {
  std::string shown = ShownName(text).substr(0, width);
  shown.resize(width, ' ');
  return shown;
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
  PlayerRecord record;
  record.Month = MonthText(today);
  record.Name = PlayerNameKey(name);
  record.Score = 0;
  record.Plays = 1;
  record.LastPlayDate = DateText(today);
  record.GamesToday = 1;
  record.UseColor = "Y";
  return record;
}

}  // namespace gramble
