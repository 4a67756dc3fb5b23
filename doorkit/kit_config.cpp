// The command line and the kit's lines of the configuration file.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/door_error.h"
#include "base/file_names.h"
#include "base/numbers.h"
#include "base/text.h"
#include "doorkit/serial/serial_port.h"
#include "doorkit/session.h"
#include "dropfiles/drop_file.h"
#include "dropfiles/drop_format.h"
#include "dropfiles/text_drop_file.h"

namespace gramble {
namespace {

// Where a failure of the configuration file is logged.
constexpr int kConfigPlace = 5;

std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void ReplaceFirst(std::string& s, std::string_view placeholder, const std::string& value) {
  const auto at = s.find(placeholder);
  if (at != std::string::npos) s.replace(at, placeholder.size(), value);
}

// A placeholder of the drop file's path, the variable it is read from and what fills it.
struct Placeholder {
  std::string_view text;
  const char* variable;
  bool node;  // -N fills it, over the variable
};
constexpr Placeholder kPlaceholders[] = {
    {"%PCBDRIVE%", "PCBDRIVE", false},
    {"%PCBDIR%", "PCBDIR", false},
    {"%PCBNODE%", "PCBNODE", true},
    {"%WCNODEID%", "WCNODEID", true},
};

// The configuration's first line with its placeholders replaced: the node from -N, the rest
// from the environment. empty, when given, gets each placeholder that came out empty.
std::string DropFilePathOf(const std::string& line, std::optional<int> node,
                           std::vector<const Placeholder*>* empty = nullptr) {
  std::string path = TrimBlanks(line);
  for (const Placeholder& p : kPlaceholders) {
    if (path.find(p.text) == std::string::npos) continue;
    const std::string value = p.node && node ? std::to_string(*node) : EnvOrEmpty(p.variable);
    if (value.empty() && empty != nullptr) empty->push_back(&p);
    ReplaceFirst(path, p.text, value);
  }
  return path;
}

// A path written for DOS: a drive letter dropped, "\" read as "/".
std::string LinuxPathOf(const std::string& path) {
  std::string linux_path = path;
  if (linux_path.size() >= 2 && std::isalpha(static_cast<unsigned char>(linux_path[0])) &&
      linux_path[1] == ':') {
    linux_path.erase(0, 2);
  }
  std::replace(linux_path.begin(), linux_path.end(), '\\', '/');
  return linux_path;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A line's value without a comment, and without the blanks before it. A comment begins at a
// ";" at the line's start or after a blank, or at a "#" there that a blank or the line's end
// follows: a BBS called "My #1 BBS" keeps its name, a path such as /bbs/node#1 its "#".
std::string WithoutComment(const std::string& line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != ';' && line[i] != '#') continue;
    if (i > 0 && !IsBlank(line[i - 1])) continue;
    if (line[i] == '#' && i > 0 && i + 1 < line.size() && !IsBlank(line[i + 1])) continue;
    std::size_t end = i;
    while (end > 0 && IsBlank(line[end - 1])) --end;
    return line.substr(0, end);
  }
  return line;
}

// What the sysop wrote in place of the kit's defaults when a line is missing.
constexpr const char* kDefaultBbsName = "the BBS";
constexpr const char* kDefaultSysopFirstName = "Sysop";

ConfigFile ConfigFromText(std::string_view data, const std::string& name) {
  // A byte-order mark from an editor that writes UTF-8 is no part of the first line.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (data.starts_with(kByteOrderMark)) data.remove_prefix(kByteOrderMark.size());
  ConfigFile file{SplitTextLines(data), 0};
  file.Name = name;
  return file;
}

// The lines after the kit's that the game reads: its 31 settings and the character set.
constexpr std::size_t kSettingLines = 32;

// The drop file's first line is all the peek needs; a drop file is far smaller.
constexpr std::size_t kDropFilePeekLimit = 1u << 20;

bool IsOption(const std::string& upper) {
  return upper == "LOCAL" || upper == "/FD" || CallerCharsetFromWord(upper).has_value();
}

// "/" or "*" and up to two digits: the IRQ of the serial port.
std::int16_t IrqFrom(const std::string& upper) {
  if (upper.find("%IRQ%") != std::string::npos) {
    return ToInt16(LeadingNumber(EnvOrEmpty("IRQ"))).value_or(0);
  }
  auto at = upper.find('/');
  if (at == std::string::npos) at = upper.find('*');
  if (at == std::string::npos) return 0;
  return ToInt16(LeadingNumber(upper.substr(at + 1, 2))).value_or(0);
}

// An IRQ word ("/" or "*" and its digits) that holds something else is read as the IRQ all
// the same, as ever; the sysop is told what it was likely meant to be.
std::optional<std::string> IrqWordNote(const std::string& word, const std::string& upper) {
  if (upper == "/FD" || upper.find("%IRQ%") != std::string::npos) return std::nullopt;
  const auto at = upper.find_first_of("/*");
  if (at == std::string::npos) return std::nullopt;
  const std::string after = upper.substr(at + 1);
  if (!after.empty() && after.size() <= 2 &&
      after.find_first_not_of("0123456789") == std::string::npos) {
    return std::nullopt;
  }
  std::string letters = after;
  std::sort(letters.begin(), letters.end());
  const std::string meant = letters == "DF" ? "/FD"
                            : after.find("LOCAL") == 0
                                ? "LOCAL"
                                : std::string(1, upper[at]) + "n, n the IRQ's digits";
  return word + " read as an IRQ number; did you mean " + meant + "?";
}

}  // namespace

std::optional<std::string> ConfigFile::NextLine() {
  if (AtEnd()) return std::nullopt;
  return WithoutComment(Lines[Next++]);
}

std::optional<std::string> ConfigFile::NextTextLine() {
  if (AtEnd()) return std::nullopt;
  return Lines[Next++];
}

std::string ConfigFile::Value(std::size_t n) const {
  return n < Lines.size() ? WithoutComment(Lines[n]) : std::string();
}

CommandLine ParseCommandLine(const std::vector<std::string>& words) {
  CommandLine line;
  std::string options;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string upper = UpperAscii(words[i]);
    // The first word names the configuration file, unless it is an option itself; a Linux
    // path keeps its letter case and may hold slashes that are no IRQ option.
    if (i == 0 && !IsOption(upper)) {
      line.ConfigFile = words[i];
      continue;
    }
    if (const auto note = IrqWordNote(words[i], upper)) line.Notes.push_back(*note);
    if (upper == "LOCAL") line.Local = true;
    if (upper == "/FD") line.OnStandardIo = true;
    if (const auto charset = CallerCharsetFromWord(upper)) line.Charset = charset;
    options += upper + " ";
  }
  line.IrqOverride = IrqFrom(options);
  return line;
}

int KitConfigLineCount(std::string_view drop_file_path) {
  return DropFormatOf(DropFileTypeFromPath(TrimBlanks(drop_file_path))).kit_lines;
}

CallerLine PeekCallerLine(const CommandLine& command_line) {
  if (command_line.Socket) {
    const serial::DescriptorKind kind = serial::KindOfDescriptor(*command_line.Socket);
    return {kind == serial::DescriptorKind::kTerminal ? CallerLine::kInheritedSerial
                                                      : CallerLine::kInheritedSocket,
            *command_line.Socket, kind};
  }
  if (command_line.OnStandardIo) return {CallerLine::kStandardIo};
  if (command_line.Local) return {};
  std::string path = command_line.DropFile;
  if (path.empty()) {
    if (command_line.ConfigFile.empty()) return {};
    const auto config = ReadWholeFile(FindFileAnyCase(command_line.ConfigFile));
    if (!config) return {};
    const ConfigFile file = ConfigFromText(*config, command_line.ConfigFile);
    if (file.Lines.empty()) return {};
    path = LinuxPathOf(DropFilePathOf(file.Value(0), command_line.Node));
  }
  const std::int16_t type = DropFileTypeFromPath(path);
  if (type != kDoorSys && type != kDoor32Sys) return {};
  const auto drop_file = ReadWholeFile(FindFileAnyCase(path), kDropFilePeekLimit);
  if (!drop_file) return {};
  if (type == kDoorSys) {
    return {DoorSysOnStandardIo(*drop_file) ? CallerLine::kStandardIo : CallerLine::kSerialDevice};
  }
  CallerInfo caller;
  try {
    ParseDoor32Sys(*drop_file, LocalTime{}, caller);
  } catch (const DoorFailure&) {
    return {};
  }
  const serial::DescriptorKind handed_over = serial::KindOfDescriptor(caller.LineDescriptor);
  switch (caller.ConnectionType) {
    case kConnectionTelnet:
      return {CallerLine::kInheritedSocket, caller.LineDescriptor, handed_over};
    case kConnectionSerial:
      return {CallerLine::kInheritedSerial, caller.LineDescriptor, handed_over};
    default:
      return {};
  }
}

KitConfig ReadKitConfig(ConfigFile& file, CallerInfo& caller, const CommandLine& command_line) {
  const std::size_t first = file.Next;
  bool missing = false;
  auto next = [&]() -> std::string {
    const auto line = file.NextLine();
    if (!line) missing = true;
    return line ? TrimBlanks(*line) : "";
  };
  // The BBS's name and the sysop's are free text: "Joe's BBS # 2" is a name.
  auto next_text = [&]() -> std::string {
    const auto line = file.NextTextLine();
    if (!line) missing = true;
    return line ? TrimBlanks(*line) : "";
  };
  KitConfig config;
  const std::string first_line = next();
  if (!command_line.DropFile.empty()) {
    config.DropFilePath = command_line.DropFile;
  } else if (missing) {
    throw DoorFailure(kErrInputPastEnd, kConfigPlace,
                      (file.Name.empty() ? std::string("the configuration") : file.Name) +
                          " is empty: its first line names the drop file (or give -D PATH)");
  } else {
    std::vector<const Placeholder*> empty;
    const std::string configured = DropFilePathOf(first_line, command_line.Node, &empty);
    const std::string where = file.Name + " line " + std::to_string(first + 1) + ": ";
    // A drive or directory may well be empty on Linux; a node never is: every node would
    // read one file.
    for (const Placeholder* p : empty) {
      if (p->node) {
        throw DoorFailure(kErrBadFileName, kConfigPlace,
                          where + std::string(p->text) +
                              " came out empty: give -N NODE (the node number) or set " +
                              p->variable);
      }
      file.Notes.push_back(where + std::string(p->text) + " came out empty (" + p->variable +
                           " is not set)");
    }
    config.DropFilePath = LinuxPathOf(configured);
    if (config.DropFilePath != configured) {
      file.Notes.push_back(file.Name + " line " + std::to_string(first + 1) + ": " + configured +
                           " read as " + config.DropFilePath);
    }
  }
  config.ConfigBbsName = next_text();
  config.SysopFirstName = next_text();
  config.SysopLastName = next_text();
  if (missing) {
    if (config.ConfigBbsName.empty()) config.ConfigBbsName = kDefaultBbsName;
    if (config.SysopFirstName.empty()) config.SysopFirstName = kDefaultSysopFirstName;
  }
  if (KitConfigLineCount(config.DropFilePath) == 6) {
    auto number = [&]() -> std::int16_t {
      const auto line = file.NextLine();
      if (!line) return 1;
      const auto value = ToInt16(LeadingNumber(TrimBlanks(*line)));
      if (!value) throw DoorFailure(kErrOverflow, kConfigPlace, "number out of range");
      return *value <= 0 ? 1 : *value;
    };
    caller.PortNumber = number();
    caller.NodeNumber = number();
  }
  // Lines missing at the end take their defaults; the game's own lines say so for theirs.
  if (missing && !file.Name.empty()) {
    file.Notes.push_back(file.Name + " has " + std::to_string(file.Lines.size()) +
                         " lines; lines " + std::to_string(file.Lines.size() + 1) +
                         " to the end take their defaults");
    file.DefaultsNoted = true;
  }
  return config;
}

ConfigFile LoadConfigFile(const std::string& path, std::string* blank_line) {
  const auto data = ReadWholeFile(FindFileAnyCase(path));
  if (!data) ThrowErrno(errno, kConfigPlace, "cannot open configuration file " + path);
  // Every line the door reads holds one setting in its order: a blank line before the last of
  // them moves every one after it. Blank lines at the end, and past the settings, move nothing.
  const ConfigFile file = ConfigFromText(*data, path);
  const std::vector<std::string> raw = SplitTextLines(*data);
  std::size_t last = file.Lines.empty() ? 0 : KitConfigLineCount(file.Value(0)) + kSettingLines;
  last = std::min(last, raw.size());
  while (last > 0 && TrimBlanks(raw[last - 1]).empty()) --last;
  for (std::size_t i = 0; i < last; ++i) {
    if (!TrimBlanks(raw[i]).empty()) continue;
    const std::string what = path + " line " + std::to_string(i + 1) +
                             " is blank: each line holds one setting in its order, so it moves "
                             "every later one; remove it or write the setting there";
    if (blank_line == nullptr) throw DoorFailure(kErrIllegalFunctionCall, kConfigPlace, what);
    *blank_line = what;
    break;
  }
  return file;
}

}  // namespace gramble
