// What the line-oriented drop-file formats share: splitting a file into the format's lines and
// putting them back together, the line table, numbers, the port text and the logon time.
#include "dropfiles/text_drop_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/door_error.h"
#include "base/file_names.h"
#include "base/numbers.h"
#include "base/text.h"

namespace gramble {
namespace {

// The number at the start of text, exactly when it is a whole number (so a 64-bit value past
// the precision of a double still comes back digit for digit); nullopt when it does not fit.
std::optional<std::int64_t> LineNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  const bool whole =
      i > digits && (i == text.size() || (text[i] != '.' && text[i] != 'E' && text[i] != 'e' &&
                                          text[i] != 'D' && text[i] != 'd'));
  if (whole) {
    if (text[start] == '+') ++start;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + i, value);
    if (error != std::errc()) return std::nullopt;
    return value;
  }
  const double value = std::nearbyint(LeadingNumber(text));
  // 2^63 is exact as a double; every double below it converts.
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

}  // namespace

std::int32_t ReadN16(std::string_view text, int place) {
  const auto value = LineNumber(text);
  if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
      *value > std::numeric_limits<std::int32_t>::max()) {
    throw DoorFailure(kErrOverflow, place, "a drop-file number is out of range");
  }
  return static_cast<std::int32_t>(*value);
}

std::int64_t ReadN32(std::string_view text, int place) {
  const auto value = LineNumber(text);
  if (!value) throw DoorFailure(kErrOverflow, place, "a drop-file number is out of range");
  return *value;
}

std::string DecimalText(std::int64_t n) { return std::to_string(n); }
std::string BlankNumberText(std::int64_t n) {
  return n < 0 ? DecimalText(n) : " " + DecimalText(n);
}

std::string Slice(std::string_view text, std::size_t from, std::size_t count) {
  if (from >= text.size()) return {};
  return std::string(text.substr(from, count));
}

std::string LastChars(std::string_view text, std::size_t count) {
  return std::string(text.size() > count ? text.substr(text.size() - count) : text);
}

LineRule TextLine(int line, std::string CallerInfo::*field) {
  return {line, Kept::kNo, [field](const LineIn& in) { in.caller.*field = in.text; },
          [field](const LineOut& out) { return out.caller.*field; }};
}

LineRule N16Line(int line, std::int32_t CallerInfo::*field) {
  return {line, Kept::kNo,
          [field](const LineIn& in) { in.caller.*field = ReadN16(in.text, in.place); },
          [field](const LineOut& out) { return DecimalText(out.caller.*field); }};
}

LineRule N32Line(int line, std::int64_t CallerInfo::*field) {
  return {line, Kept::kNo,
          [field](const LineIn& in) { in.caller.*field = ReadN32(in.text, in.place); },
          [field](const LineOut& out) { return DecimalText(out.caller.*field); }};
}

LineRule FlagLine(int line, bool CallerInfo::*field) {
  return {line, Kept::kNo, [field](const LineIn& in) { in.caller.*field = in.text == "Y"; },
          [field](const LineOut& out) { return std::string(out.caller.*field ? "Y" : "N"); }};
}

LineRule KeptLine(int line, Kept kept, std::function<void(const LineIn&)> read) {
  return {line, kept, std::move(read), {}};
}

void ReadTextFormat(const TextFormat& format, std::string_view bytes, CallerInfo& caller) {
  DropFileExtras& x = caller.Extras;
  const auto max = static_cast<std::size_t>(format.max_lines);
  x.RawLines.clear();
  x.LineEnd.clear();
  x.LastLineUnended = false;
  x.PortMadeLocal = false;
  std::size_t pos = 0;
  std::size_t last_end = 0;  // where the end of the last line read begins
  while (pos < bytes.size() && x.RawLines.size() < max) {
    const std::size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      x.RawLines.emplace_back(bytes.substr(pos));
      x.LastLineUnended = true;
      pos = bytes.size();
      break;
    }
    x.RawLines.emplace_back(bytes.substr(pos, end - pos));
    const std::size_t length =
        bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1;
    if (x.LineEnd.empty()) x.LineEnd = std::string(bytes.substr(end, length));
    last_end = end;
    pos = end + length;
  }
  if (x.LineEnd.empty()) x.LineEnd = "\r\n";
  x.LinesInFile = x.RawLines.size();
  // What follows keeps the end of the format's last line as well, which need not be the
  // file's first line end.
  x.Rest = pos < bytes.size() ? std::string(bytes.substr(last_end)) : std::string();
  x.RawLines.resize(max);
  x.Lines.clear();
  for (const auto& raw : x.RawLines) x.Lines.push_back(format.trim ? TrimBlanks(raw) : raw);

  for (const LineRule& rule : format.rules) {
    const std::string& text = x.Lines[static_cast<std::size_t>(rule.line - 1)];
    if (rule.kept == Kept::kN16) ReadN16(text, format.place);
    if (rule.kept == Kept::kN32) ReadN32(text, format.place);
    if (rule.read) rule.read({caller, text, format.place});
  }
}

const std::string& RawLine(const CallerInfo& caller, int n) {
  static const std::string kEmpty;
  const auto& raw = caller.Extras.RawLines;
  return n >= 1 && static_cast<std::size_t>(n) <= raw.size() ? raw[static_cast<std::size_t>(n - 1)]
                                                             : kEmpty;
}

const std::string& TableLine(const CallerInfo& caller, int n) {
  static const std::string kEmpty;
  const auto& lines = caller.Extras.Lines;
  return n >= 1 && static_cast<std::size_t>(n) <= lines.size()
             ? lines[static_cast<std::size_t>(n - 1)]
             : kEmpty;
}

std::string SpeedLine(const LineOut& out, int line, const std::string& written) {
  const bool as_read = out.caller.Extras.PortMadeLocal && out.caller.ConnectSpeed == "LOCAL";
  return as_read ? TableLine(out.caller, line) : written;
}

std::string TextFormatBytes(const TextFormat& format, int line_count, const CallerInfo& caller,
                            const WriteBackSession& session) {
  const DropFileExtras& x = caller.Extras;
  // Lines past the format's own keep their positions only behind all of the format's lines.
  if (!x.Rest.empty()) line_count = format.max_lines;
  std::vector<const LineRule*> by_line(static_cast<std::size_t>(format.max_lines) + 1, nullptr);
  for (const LineRule& rule : format.rules) by_line[static_cast<std::size_t>(rule.line)] = &rule;

  const LineOut out{caller, session};
  std::string bytes;
  for (int n = 1; n <= line_count; ++n) {
    const LineRule* rule = by_line[static_cast<std::size_t>(n)];
    std::string line;
    if (rule != nullptr && rule->write) {
      line = rule->write(out);
    } else if (rule != nullptr && rule->kept == Kept::kN16) {
      line = DecimalText(ReadN16(TableLine(caller, n), format.place));
    } else if (rule != nullptr && rule->kept == Kept::kN32) {
      line = DecimalText(ReadN32(TableLine(caller, n), format.place));
    } else {
      line = RawLine(caller, n);
    }
    if (n == line_count && !x.Rest.empty()) {
      // The rest begins with this line's end. An empty line between a lone CR and that end
      // would vanish into one CR LF: the CR before it becomes a CR LF.
      if (line.empty() && x.Rest.front() == '\n' && bytes.ends_with('\r')) bytes += '\n';
      bytes += line;
      break;
    }
    bytes += line;
    // A last line the BBS left without an end stays so; an empty one would be no line at all.
    const bool unended_as_read = n == line_count &&
                                 static_cast<std::size_t>(line_count) == x.LinesInFile &&
                                 x.LastLineUnended && !line.empty();
    if (!unended_as_read) bytes += x.LineEnd.empty() ? "\r\n" : x.LineEnd;
  }
  return bytes + x.Rest;
}

void TakePortFromText(CallerInfo& caller) {
  const std::string& text = caller.ComPortName;
  const auto value =
      LineNumber(text.size() < 3 ? std::string_view(text) : std::string_view(text).substr(3));
  const std::int64_t port = value.value_or(0);
  if (port < 1 || port > 15) {
    caller.PortNumber = 0;
    caller.IsLocal = true;
    if (caller.ConnectSpeed != "LOCAL") caller.Extras.PortMadeLocal = true;
    caller.ConnectSpeed = "LOCAL";
  } else {
    caller.PortNumber = static_cast<std::int32_t>(port);
  }
}

void TakeLogonMinute(CallerInfo& caller) {
  const std::string& t = caller.LogonTimeText;
  const auto hours = static_cast<std::int32_t>(LeadingNumber(Slice(t, 0, 2)));
  const auto minutes = static_cast<std::int32_t>(LeadingNumber(LastChars(t, 2)));
  caller.LogonMinute = 60 * hours + minutes;
}

void LogonNow(CallerInfo& caller, const LocalTime& now) {
  caller.LogonTimeText = HoursMinutesText(now);
  TakeLogonMinute(caller);
}

// No drop file of a BBS comes near this; a larger one is a wrong path or a damaged file.
constexpr std::size_t kDropFileLimit = 1u << 20;

std::string ReadFileOrFail(const std::string& path, int place) {
  auto data = ReadWholeFile(path, kDropFileLimit);
  if (!data && errno == EFBIG) {
    throw DoorFailure(kErrOutOfStringSpace, place, "drop file larger than 1 MiB: " + path);
  }
  if (!data) ThrowErrno(errno, place, "cannot read " + path);
  return std::move(*data);
}

}  // namespace gramble
