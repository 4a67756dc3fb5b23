// The door's command line: the options of today (getopt_long) beside the old words, which keep
// their meaning. Parsing is pure: what is wrong comes back as text for the caller to print, so
// a wrong option never reaches the session, its screens or its error log.
#include <getopt.h>

#include <string>
#include <vector>

#include "base/numbers.h"
#include "base/text.h"
#include "doorkit/session.h"

namespace gramble {
namespace {

enum LongOnly : int { kStdio = 1000, kLocal, kCharset, kData, kSocket, kConnect };

constexpr option kOptions[] = {
    {"dropfile", required_argument, nullptr, 'D'},
    {"node", required_argument, nullptr, 'N'},
    {"stdio", no_argument, nullptr, kStdio},
    {"local", no_argument, nullptr, kLocal},
    {"charset", required_argument, nullptr, kCharset},
    {"data", required_argument, nullptr, kData},
    {"socket", required_argument, nullptr, kSocket},
    {"connect", required_argument, nullptr, kConnect},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// A leading ':' makes a missing argument ':' rather than '?', so the two mistakes read apart.
constexpr char kShortOptions[] = ":D:N:hV";

// The node numbers a drop file can hold.
constexpr int kLargestNode = 32767;

DoorArguments Wrong(std::string why) {
  DoorArguments result;
  result.action = DoorArguments::kWrongUsage;
  result.error = std::move(why);
  return result;
}

// The option as the sysop typed it: a long one up to its "=", a short one by its letter.
std::string TypedOption(const char* word, int opt) {
  const std::string typed = word != nullptr ? word : "";
  if (typed.starts_with("--")) return typed.substr(0, typed.find('='));
  return opt > 0 && opt < 256 ? std::string("-") + static_cast<char>(opt) : typed;
}

// Whether opt is the value of one of the options: getopt_long reports a long option given a
// value it does not take by that option's value.
bool IsOptionValue(int opt) {
  for (const option& o : kOptions) {
    if (o.name != nullptr && o.val == opt) return true;
  }
  return false;
}

// A descriptor number the door may be handed: 0 and up.
std::optional<int> DescriptorNumber(const std::string& text) {
  if (text.empty() || text.size() > 6 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoi(text);
}

}  // namespace

DoorArguments ParseDoorArguments(const std::vector<std::string>& words) {
  if (words.empty()) return Wrong("");
  DoorArguments result;
  CommandLine& line = result.line;
  bool stdio = false;
  bool local = false;
  std::optional<CallerCharset> charset;

  std::vector<std::string> storage;
  storage.reserve(words.size() + 1);
  storage.push_back("gramble");
  storage.insert(storage.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& word : storage) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  // getopt keeps its place in globals: 0 starts it afresh, and its own messages stay off.
  optind = 0;
  opterr = 0;
  for (;;) {
    const int opt = getopt_long(argc, argv.data(), kShortOptions, kOptions, nullptr);
    if (opt == -1) break;
    switch (opt) {
      case 'D':
        line.DropFile = optarg;
        break;
      case 'N': {
        const std::string text = TrimBlanks(optarg);
        const bool digits =
            !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        const long value = digits && text.size() <= 5 ? std::stol(text) : 0;
        if (value < 1 || value > kLargestNode) {
          return Wrong("-N/--node wants a node number from 1 to 32767, not '" +
                       std::string(optarg) + "'");
        }
        line.Node = static_cast<int>(value);
        break;
      }
      case kStdio:
        stdio = true;
        break;
      case kLocal:
        local = true;
        break;
      case kCharset: {
        const std::string word = optarg;
        // Only the three names: "UTF-8" is an old word's spelling, not a choice to offer.
        const std::string upper = UpperAscii(word);
        if (upper != "CP437" && upper != "UTF8" && upper != "DETECT") {
          return Wrong("--charset wants cp437, utf8 or detect, not '" + word + "'");
        }
        charset = CallerCharsetFromWord(upper);
        break;
      }
      case kData:
        line.DataDir = optarg;
        if (line.DataDir.empty()) return Wrong("--data wants a directory");
        break;
      case kSocket:
        line.Socket = DescriptorNumber(TrimBlanks(optarg));
        if (!line.Socket) {
          return Wrong("--socket wants the connection's descriptor number, not '" +
                       std::string(optarg) + "'");
        }
        break;
      case kConnect: {
        line.Connect = optarg;
        const auto colon = line.Connect.rfind(':');
        const std::string port = colon == std::string::npos ? "" : line.Connect.substr(colon + 1);
        const auto number = DescriptorNumber(port);
        if (colon == 0 || !number || *number < 1 || *number > 65535) {
          return Wrong("--connect wants HOST:PORT (such as 127.0.0.1:2323), not '" + line.Connect +
                       "'");
        }
        break;
      }
      case 'h':
        result.action = DoorArguments::kHelp;
        return result;
      case 'V':
        result.action = DoorArguments::kVersion;
        return result;
      case ':':
        return Wrong("option " + TypedOption(argv[optind - 1], optopt) + " needs a value");
      default: {
        // A short letter of no option; otherwise a long option, the word getopt just passed.
        if (optopt > 0 && optopt < 256 && !IsOptionValue(optopt)) {
          return Wrong(std::string("unknown option -") + static_cast<char>(optopt));
        }
        const std::string word = argv[optind - 1];
        if (optopt != 0 && word.find('=') != std::string::npos) {
          return Wrong("option " + TypedOption(argv[optind - 1], optopt) +
                       " takes no value: " + word);
        }
        return Wrong("unknown option " + word);
      }
    }
  }
  if (line.Socket && !line.Connect.empty()) {
    return Wrong("--socket and --connect each name the caller's connection: give one");
  }

  // The old words: the configuration file first, then LOCAL, /FD, the IRQ and the charset.
  std::vector<std::string> rest(argv.begin() + optind, argv.end() - 1);
  for (const std::string& word : rest) {
    if (word == "/?") {
      result.action = DoorArguments::kHelp;
      return result;
    }
  }
  const CommandLine old = ParseCommandLine(rest);
  line.ConfigFile = old.ConfigFile;
  line.Local = old.Local || local;
  line.OnStandardIo = old.OnStandardIo || stdio;
  line.IrqOverride = old.IrqOverride;
  line.Charset = charset ? charset : old.Charset;
  line.Notes = old.Notes;
  return result;
}

std::string DoorUsage() {
  return "Usage: gramble [OPTIONS] [CONFIG] [LOCAL] [/FD] [/n | *n | %IRQ%]\n"
         "               [CP437 | UTF8 | DETECT]\n"
         "       gramble --check CONFIG [-D PATH] [OPTIONS]\n"
         "       gramble --watch [NODE]\n"
         "A word game for a BBS: the BBS runs it for one caller, or the sysop plays LOCAL.\n"
         "\n"
         "  CONFIG                the door's configuration file (line 1: the drop file)\n"
         "  -D, --dropfile PATH   the drop file the BBS wrote for this call (over line 1)\n"
         "  -N, --node N          this node's number: %PCBNODE% and %WCNODEID% in paths,\n"
         "                        and the watch socket when the drop file names no node\n"
         "      --stdio           the caller is on standard input and output (as /FD)\n"
         "      --socket FD       the caller's connection is descriptor FD\n"
         "      --connect HOST:PORT\n"
         "                        connect to the port the BBS listens on for the door\n"
         "      --local           a session for the sysop at this terminal (as LOCAL)\n"
         "      --charset SET     the caller's character set: cp437, utf8 or detect\n"
         "      --data DIR        where brimlow.dic, BRIMLOW.DIX and GRAMBLE.INS are\n"
         "                        (default: the working directory, then share/gramble)\n"
         "      --check           show every setting and problem, start nothing\n"
         "  -h, --help            this text\n"
         "  -V, --version         the door's version and licence\n"
         "\n"
         "Exit status: 0 a normal end, 1 or 62 the caller logged off with a hang-up,\n"
         "2 a wrong command line, 3 the door failed (see VSTBAR.ERR). See gramble(6).\n";
}

}  // namespace gramble
