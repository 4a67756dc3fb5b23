// The command line and the kit's lines of the configuration file.
#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/door_error.h"
#include "base/file_names.h"
#include "base/numbers.h"
#include "base/text.h"
#include "doorkit/doorkit.h"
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

// The configuration's first line with its placeholders replaced from the environment.
std::string DropFilePathOf(const std::string& line) {
  std::string path = TrimBlanks(line);
  ReplaceFirst(path, "%PCBDRIVE%", EnvOrEmpty("PCBDRIVE"));
  ReplaceFirst(path, "%PCBDIR%", EnvOrEmpty("PCBDIR"));
  ReplaceFirst(path, "%PCBNODE%", EnvOrEmpty("PCBNODE"));
  ReplaceFirst(path, "%WCNODEID%", EnvOrEmpty("WCNODEID"));
  return path;
}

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

}  // namespace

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
    if (upper == "LOCAL") line.Local = true;
    if (upper == "/FD") line.UseFossil = true;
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
  if (command_line.UseFossil) return {CallerLine::kStandardIo};
  if (command_line.Local || command_line.ConfigFile.empty()) return {};
  const auto config = ReadWholeFile(FindFileAnyCase(command_line.ConfigFile));
  if (!config) return {};
  const std::vector<std::string> lines = SplitTextLines(*config);
  if (lines.empty()) return {};
  const std::string path = DropFilePathOf(lines[0]);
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

bool CallerOnStandardIo(const CommandLine& command_line) {
  return PeekCallerLine(command_line).Kind == CallerLine::kStandardIo;
}

KitConfig ReadKitConfig(ConfigFile& file, CallerInfo& caller) {
  auto next = [&]() {
    const auto line = file.NextLine();
    if (!line) throw DoorFailure(kErrInputPastEnd, kConfigPlace, "configuration file ends early");
    return TrimBlanks(*line);
  };
  KitConfig config;
  config.DropFilePath = DropFilePathOf(next());
  config.ConfigBbsName = next();
  config.SysopFirstName = next();
  config.SysopLastName = next();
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
  return config;
}

ConfigFile LoadConfigFile(const std::string& path) {
  const auto data = ReadWholeFile(FindFileAnyCase(path));
  if (!data) ThrowErrno(errno, kConfigPlace, "cannot read configuration file " + path);
  return ConfigFile{SplitTextLines(*data), 0};
}

}  // namespace gramble
