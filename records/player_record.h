// One player's month in GRAMBLE.USR: a 133-byte record with no header before it, its texts
// padded with blanks. Also the rules that read a record's texts: the name key players are
// matched on, today's date in the record's forms, and the test for a file of an earlier month.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/fixed_record.h"
#include "base/local_time.h"

namespace gramble {

inline constexpr std::size_t kPlayerRecordSize = 133;
inline constexpr std::size_t kPlayerNameWidth = 30;
inline constexpr std::size_t kPlayerReservedWidth = 80;

// The record's layout, for changing one field of a packed record in place.
namespace player_fields {
inline constexpr TextField kMonth{0, 2};
inline constexpr TextField kName{2, kPlayerNameWidth};
inline constexpr DoubleField kScore{32};
inline constexpr Int16Field kPlays{40};
inline constexpr TextField kLastPlayDate{42, 8};
inline constexpr Int16Field kGamesToday{50};
inline constexpr TextField kUseColor{52, 1};
inline constexpr BytesField kReserved{53, kPlayerReservedWidth};
static_assert(kReserved.end() == kPlayerRecordSize);
}  // namespace player_fields

// Texts hold what the file holds less the blanks that pad them; other trailing bytes stay, so
// packing an unpacked record gives back its bytes exactly.
struct PlayerRecord {
  std::string Month;            // "01".."12": the month the record was created in
  std::string Name;             // upper case, at most 30 characters
  double Score = 0;             // points this month
  std::int16_t Plays = 0;       // games started this month
  std::string LastPlayDate;     // MM-DD-YY of the last game start
  std::int16_t GamesToday = 0;  // games started on LastPlayDate
  std::string UseColor;         // "Y" colour, anything else plain
  std::string Reserved = std::string(kPlayerReservedWidth, '\0');  // never interpreted
};

// Always kPlayerRecordSize bytes; a text longer than its field is cut.
std::string PackPlayerRecord(const PlayerRecord& record);
// Needs at least kPlayerRecordSize bytes; reads the first record of them.
PlayerRecord UnpackPlayerRecord(std::string_view bytes);

// What players are matched on: the first 30 characters (what a record can hold), trailing
// blanks removed, a-z upper-cased. Other bytes are compared as they are.
std::string PlayerNameKey(std::string_view name);
bool SamePlayerName(std::string_view a, std::string_view b);
// The name field of a packed record against a key, without unpacking the record.
bool RecordHasName(std::string_view packed, std::string_view key);

// A name as other callers see it (the top-player screen, the bulletins, the hall of fame): only
// its printable characters, 32 to 126 and the code page's letters and signs 128 to 254. The
// BBS gives the name as it likes; bytes that would drive another caller's terminal are dropped.
std::string ShownName(std::string_view name);
// A text of a shared file (another BBS's, or another caller's) as a caller may see it: only its
// printable characters, fitted to its field's width...
std::string Shown(std::string_view text, std::size_t width);
// ...or with its trailing blanks removed.
std::string ShownTrimmed(std::string_view text);
// Shown(text, width) appended to out in place: what a list of many entries builds with.
void AppendShown(std::string& out, std::string_view text, std::size_t width);
// Shown(text, width) written into field, whose width bytes are blanks already.
void FillShown(char* field, std::string_view text, std::size_t width);

// A calendar day, from the caller's clock; DateText gives its "06-15-95".
using PlayDay = CalendarDay;

std::string MonthText(const PlayDay& day);  // "06"

// Whether record 1 closes a month: its Month, or the year of its LastPlayDate, is not today's;
// a record 1 without a valid month (a damaged file) closes none.
// The year is part of the test so that a file nobody touched for a whole year is closed too.
bool MonthHasChanged(const PlayerRecord& first, const PlayDay& today);

// A stored score as the start of a running score: one that is not a finite number (a damaged
// record) counts as 0, so the games that follow still add up.
double RunningScoreOf(double stored);

// The record of a name that plays for the first time this month, its first game counted.
PlayerRecord NewPlayerRecord(std::string_view name, const PlayDay& today);

}  // namespace gramble
