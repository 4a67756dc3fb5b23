// gramble --check. Each reader is the session's own, so what is shown is what a session gets;
// none of them writes, and the caller's line is looked at without being opened.
#include "game/setup_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/door_error.h"
#include "base/file_names.h"
#include "dropfiles/drop_file.h"
#include "game/access_rules.h"
#include "game/data_files.h"
#include "game/game_config.h"

namespace gramble {
namespace {

constexpr std::array<const char*, 6> kKitSettings = {
    "drop file", "BBS name", "sysop's first name", "sysop's last name", "port", "node"};

constexpr std::array<const char*, kGameConfigLines> kGameSettings = {
    "idle minutes at a prompt",
    "games per day",
    "days of games carried over",
    "monthly hall of fame and reset",
    "minutes of play per call",
    "plain top-player bulletin",
    "ANSI top-player bulletin",
    "plain hall of fame copy",
    "ANSI hall of fame copy",
    "sysop limited as a caller",
    "level limit 1",
    "level limit 2",
    "level limit 3",
    "level limit 4",
    "level limit 5",
    "level limit 6",
    "level limit 7",
    "level limit 8",
    "level limit 9",
    "level limit 10",
    "blackout period 1",
    "blackout period 2",
    "blackout period 3",
    "blackout period 4",
    "blackout period 5",
    "inter-BBS play",
    "instructions need Y or N",
    "entries on the top-player screen",
    "hall of fame entries kept",
    "play under the alias",
    "message center",
};

constexpr int kFirstBlackout = 21;

class Report {
 public:
  explicit Report(std::ostream& out) : out_(out) {}
  void Setting(const std::string& where, const std::string& what, const std::string& value) {
    std::string left = where;
    left.resize(std::max<std::size_t>(left.size(), 18), ' ');
    left += "  " + what;
    left.resize(std::max<std::size_t>(left.size(), 54), ' ');
    out_ << left << "  " << (value.empty() ? "(empty)" : value) << '\n';
  }
  void Fact(const std::string& text) { out_ << text << '\n'; }
  void Problem(const std::string& text) {
    out_ << "problem: " << text << '\n';
    ++problems_;
  }
  void Note(const std::string& text) { out_ << "note: " << text << '\n'; }
  int Problems() const { return problems_; }

 private:
  std::ostream& out_;
  int problems_ = 0;
};

std::string LineOf(const ConfigFile& file, std::size_t index) {
  return file.Name + " line " + std::to_string(index + 1);
}

// The kit's lines as ReadKitConfig took them; the drop file's path as the session opens it.
std::optional<KitConfig> CheckKitLines(ConfigFile& file, CallerInfo& caller,
                                       const CommandLine& command_line, Report& report) {
  const std::size_t first = file.Next;
  try {
    KitConfig config = ReadKitConfig(file, caller, command_line);
    const std::size_t read = file.Next - first;
    for (std::size_t i = 0; i < read && i < kKitSettings.size(); ++i) {
      std::string value = file.Lines[first + i];
      if (i == 0) value = config.DropFilePath + (command_line.DropFile.empty() ? "" : " (-D)");
      report.Setting(LineOf(file, first + i), kKitSettings[i], value);
    }
    return config;
  } catch (const DoorFailure& failure) {
    report.Problem(failure.what());
    // The game's lines are still read where a session reads them: after all the kit's lines.
    file.Next = first;
    if (const auto line = file.NextLine()) {
      for (int i = 1; i < KitConfigLineCount(*line); ++i) file.NextLine();
    }
    return std::nullopt;
  }
}

bool IsCharacterDevice(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Where the caller will be: what the session's peek finds, the serial device checked by name.
void CheckCallerLine(const CommandLine& command_line, const CallerInfo& caller, Report& report) {
  const CallerLine line = PeekCallerLine(command_line);
  switch (line.Kind) {
    case CallerLine::kStandardIo:
      report.Fact("the caller: on standard input and output");
      return;
    case CallerLine::kInheritedSocket:
    case CallerLine::kInheritedSerial:
      report.Fact("the caller: descriptor " + std::to_string(line.Descriptor) +
                  ", handed over by the BBS at the call (not checked here)");
      return;
    case CallerLine::kSerialDevice:
      break;
  }
  if (caller.ConnectSpeed == "LOCAL" || caller.PortNumber <= 0) {
    report.Fact("the caller: a local session at the sysop's terminal");
    return;
  }
  const std::string variable = "GRAMBLE_COM" + std::to_string(caller.PortNumber);
  const char* named = std::getenv(variable.c_str());
  const std::string device = named != nullptr && *named != '\0'
                                 ? std::string(named)
                                 : "/dev/ttyS" + std::to_string(caller.PortNumber - 1);
  const std::string from = named != nullptr && *named != '\0' ? variable : "no " + variable;
  if (!IsCharacterDevice(device)) {
    report.Problem("serial port " + std::to_string(caller.PortNumber) + ": " + device + " (" +
                   from + ") is " +
                   (std::filesystem::exists(device) ? "not a terminal" : "not there"));
    return;
  }
  report.Fact("the caller: serial port " + std::to_string(caller.PortNumber) + ", " + device +
              " (" + from + ")");
}

void CheckDropFile(const std::string& path, const CommandLine& command_line, CallerInfo& caller,
                   Report& report) {
  const std::int16_t type = DropFileTypeFromPath(path);
  if (type == kDropNone) {
    report.Problem(path + " is not a drop file the door knows");
    return;
  }
  const std::string found = FindFileAnyCase(path);
  struct stat st {};
  if (stat(found.c_str(), &st) != 0) {
    report.Problem("cannot open drop file " + path + ": " + std::strerror(errno) +
                   " (the BBS writes it at a call; give -D to check one)");
    return;
  }
  const auto data = ReadWholeFile(found, 1u << 20);
  if (data && data->find_first_not_of(" \t\r\n\x1a") == std::string::npos) {
    report.Problem("the drop file " + path +
                   " is empty: the BBS has not written it (it writes it at each call)");
    return;
  }
  try {
    for (const std::string& notice : ReadDropFile(path, LocalTime{}, caller)) report.Note(notice);
  } catch (const DoorFailure& failure) {
    report.Problem(std::string(failure.what()) + " (error " + std::to_string(failure.Number()) +
                   ")");
    return;
  }
  report.Fact("drop file " + found + ": caller \"" + caller.FullName + "\", node " +
              std::to_string(caller.NodeNumber) + ", " + std::to_string(caller.TimeLeftAtEntry) +
              " minutes left");
  CheckCallerLine(command_line, caller, report);
}

void CheckGameLines(ConfigFile& file, const CommandLine& command_line, Report& report) {
  GameConfig config = ReadGameConfigLines(file);
  std::array<std::string, kGameConfigLines> where;
  for (int i = 0; i < kGameConfigLines; ++i) {
    const bool read =
        config.FirstLine > 0 && config.FirstLine + i <= static_cast<int>(file.Lines.size());
    where[i] = read ? file.Name + " line " + std::to_string(config.FirstLine + i) : "default";
    report.Setting(where[i], kGameSettings[i], config.Lines[i]);
  }
  for (int entry = 0; entry < 5; ++entry) {
    std::array<std::string, 5> one = {"XXXX/YYYY", "XXXX/YYYY", "XXXX/YYYY", "XXXX/YYYY",
                                      "XXXX/YYYY"};
    one[entry] = config.BlackoutPeriods[entry];
    if (JudgeBlackout(one, 0) == BlackoutVerdict::kMalformed) {
      report.Problem(where[kFirstBlackout - 1 + entry] + ": blackout period \"" +
                     config.BlackoutPeriods[entry] + "\" is not HHMM/HHMM within one day");
    }
  }
  try {
    DecodeGameConfig(config);
  } catch (const DoorFailure& failure) {
    report.Problem(failure.what());
  }
  const std::size_t charset_line = file.Next;
  const CallerCharset charset = ChooseCallerCharset(command_line, file);
  report.Setting(command_line.Charset               ? std::string("--charset")
                 : charset_line < file.Lines.size() ? LineOf(file, charset_line)
                                                    : std::string("default"),
                 "caller's character set",
                 charset == CallerCharset::kCp437  ? "CP437"
                 : charset == CallerCharset::kUtf8 ? "UTF8"
                                                   : "DETECT");
}

void CheckDataFiles(const CommandLine& command_line, Report& report) {
  const auto dirs = DataDirectories(command_line.DataDir, std::filesystem::current_path(),
                                    InstalledDataDirectory());
  for (const char* name : {"brimlow.dic", "BRIMLOW.DIX", "GRAMBLE.INS"}) {
    if (const auto found = FindDataFile(dirs, name)) {
      report.Fact(std::string(name) + ": " + found->string());
    } else if (std::string(name) == "GRAMBLE.INS") {
      report.Note(DataFileNotFoundText(name, dirs) + " (the instructions are then not offered)");
    } else {
      report.Problem(DataFileNotFoundText(name, dirs));
    }
  }
  if (access(".", W_OK | X_OK) != 0) {
    report.Problem("the working directory " + std::filesystem::current_path().string() +
                   " is not writable: the player file and VSTBAR.ERR live there");
  }
}

}  // namespace

int RunSetupCheck(const CommandLine& command_line, std::ostream& out) {
  Report report(out);
  for (const std::string& note : command_line.Notes) report.Note(note);
  CallerInfo caller;
  ConfigFile file;
  bool have_file = false;
  if (!command_line.ConfigFile.empty()) {
    try {
      // A blank line is a problem, and the settings are shown as a session would read them.
      std::string blank_line;
      file = LoadConfigFile(command_line.ConfigFile, &blank_line);
      have_file = true;
      if (!blank_line.empty()) report.Problem(blank_line);
    } catch (const DoorFailure& failure) {
      report.Problem(failure.what());
    }
  } else if (command_line.DropFile.empty() && !command_line.Local) {
    report.Problem("no configuration file named: give CONFIG or -D PATH");
  }
  if (command_line.Local) {
    report.Fact("LOCAL: a session for the sysop at this terminal, no drop file");
    if (have_file) {
      const auto first = file.NextLine();
      if (first) {
        for (int i = 1; i < KitConfigLineCount(*first); ++i) file.NextLine();
      }
    }
  } else if (have_file || !command_line.DropFile.empty()) {
    if (const auto kit = CheckKitLines(file, caller, command_line, report)) {
      CheckDropFile(kit->DropFilePath, command_line, caller, report);
    }
  }
  if (have_file) CheckGameLines(file, command_line, report);
  for (const std::string& note : file.Notes) report.Note(note);
  CheckDataFiles(command_line, report);
  if (report.Problems() == 0) {
    report.Fact("no problem found: a session would start");
    return 0;
  }
  report.Fact(std::to_string(report.Problems()) +
              (report.Problems() == 1 ? " problem" : " problems") + ": a session would not start");
  return kCheckFailed;
}

}  // namespace gramble
