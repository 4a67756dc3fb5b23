// The build installed as a sysop installs it: into a prefix of its own (what lands where, the
// programs stripped), and as the packages a sysop is given. The installed door and the door
// unpacked from the tarball are each played LOCAL from an empty directory, where they find
// their shipped files beside themselves in share/gramble; the Debian package passes lintian.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gramble_version.h"
#include "tests/e2e/door_process.h"
#include "tests/e2e/shown_text.h"
#include "tests/support/temp_dir.h"

namespace gramble {
namespace {

namespace fs = std::filesystem;
using testing::DoorProcess;

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a shell command with its output in scratch/<log>; its exit status, and the output.
std::pair<int, std::string> RunShell(const std::string& command, const fs::path& scratch,
                                     const std::string& log) {
  const fs::path output = scratch / log;
  const int status = std::system((command + " > '" + output.string() + "' 2>&1").c_str());
  return {status, ReadWhole(output)};
}

// Whether an ELF file still holds its symbol table or debugging sections.
bool HasSymbols(const fs::path& program, const fs::path& scratch) {
  const auto [status, listing] =
      RunShell("readelf -S --wide '" + program.string() + "'", scratch, "sections.txt");
  if (status != 0) return true;
  return listing.find(".symtab") != std::string::npos ||
         listing.find(".debug_info") != std::string::npos;
}

// The installed door, started from an empty directory with no --data: one short game, and the
// shipped files found where they were installed, nothing copied in.
void PlaysLocalFromAnEmptyDirectory(const fs::path& door) {
  testing::TempDir empty;
  DoorProcess session(door.string(), {"--local"}, empty.Path(), DoorProcess::Line::kConsole,
                      {"LANG=C"});
  EXPECT_TRUE(session.Answer("Instructions?", "n\r"));
  EXPECT_TRUE(session.Answer("Option:", "q\r"));
  EXPECT_TRUE(session.Answer("Another", "n\r"));
  EXPECT_TRUE(session.Answer("Continue", "\r"));
  EXPECT_EQ(session.Wait(), 0);
  EXPECT_EQ(testing::LastText(session.Received()), "Returning you to DOS");
  EXPECT_FALSE(fs::exists(empty.Path("VSTBAR.ERR"))) << ReadWhole(empty.Path("VSTBAR.ERR"));
  EXPECT_FALSE(fs::exists(empty.Path("brimlow.dic"))) << "nothing copied in";
  EXPECT_TRUE(fs::exists(empty.Path("GRAMBLE.USR"))) << "the game's own files are made here";
}

TEST(Install, PutsEachFileInPlaceAndTheInstalledDoorFindsItsData) {
  testing::TempDir prefix;
  testing::TempDir scratch;
  const auto [status, log] = RunShell(std::string("'") + CMAKE_COMMAND + "' --install '" +
                                          GRAMBLE_BUILD_DIR + "' --prefix '" + prefix.Path() + "'",
                                      scratch.Path(), "install.log");
  ASSERT_EQ(status, 0) << log;

  const fs::path root = prefix.Path();
  for (const char* program : {"games/gramble", "games/nodeprep", "games/gramble-league"}) {
    SCOPED_TRACE(program);
    ASSERT_TRUE(fs::is_regular_file(root / program));
    EXPECT_FALSE(HasSymbols(root / program, scratch.Path())) << "not stripped";
  }
  for (const char* name : {"brimlow.dic", "BRIMLOW.DIX", "GRAMBLE.INS"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadWhole(root / "share/gramble" / name),
              ReadWhole(fs::path(GRAMBLE_DATA_DIR) / name));
  }
  // Each sample configuration: the door's 36 lines, each with its comment but lines 2 to 4,
  // the BBS's and the sysop's names, which are read whole.
  for (const char* name : {"DOORSYS.CFG", "DORINFO.CFG", "DOOR32.CFG", "LOCAL.CFG"}) {
    SCOPED_TRACE(name);
    std::ifstream sample(root / "share/gramble" / name, std::ios::binary);
    ASSERT_TRUE(sample.is_open());
    std::string line;
    int commented = 0;
    for (int n = 1; n <= 36 && std::getline(sample, line); ++n) {
      if (n >= 2 && n <= 4) {
        EXPECT_EQ(line.find(';'), std::string::npos) << "line " << n;
      } else if (line.find(" ; " + std::to_string(n) + ": ") != std::string::npos) {
        ++commented;
      }
    }
    EXPECT_EQ(commented, 33);
  }
  // Manual pages and the changelog compressed; documentation only under share/doc.
  for (const char* page :
       {"share/man/man6/gramble.6.gz", "share/man/man6/nodeprep.6.gz",
        "share/man/man6/gramble-league.6.gz", "share/doc/gramble/changelog.Debian.gz"}) {
    SCOPED_TRACE(page);
    const auto [unzipped, text] =
        RunShell("gzip -dc '" + (root / page).string() + "'", scratch.Path(), "page.txt");
    EXPECT_EQ(unzipped, 0) << text;
    EXPECT_NE(text.find(page[6] == 'm' ? ".TH " : "gramble ("), std::string::npos) << text;
  }
  EXPECT_TRUE(fs::is_regular_file(root / "share/doc/gramble/README.md"));
  EXPECT_EQ(ReadWhole(root / "share/doc/gramble/WORDLIST-LICENSE.txt"),
            ReadWhole(fs::path(GRAMBLE_DATA_DIR) / "WORDLIST-LICENSE.txt"));
  const std::string copyright = ReadWhole(root / "share/doc/gramble/copyright");
  EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/", 0), 0u);
  EXPECT_NE(copyright.find(" Permission to use, copy, modify, distribute and sell these word"),
            std::string::npos)
      << "the word list's licence, as continuation lines";
  EXPECT_FALSE(fs::exists(root / "share/gramble/WORDLIST-LICENSE.txt"));

  PlaysLocalFromAnEmptyDirectory(root / "games/gramble");
}

// The packages of this build: the Debian package passes lintian with no error or warning, and
// the tarball unpacks to one folder whose door plays where it was unpacked.
TEST(Install, PackagesPassLintianAndTheTarballRunsWhereUnpacked) {
  testing::TempDir out;
  testing::TempDir scratch;
  const std::string cpack = std::string("'") + CPACK_COMMAND + "' --config '" + GRAMBLE_BUILD_DIR +
                            "/CPackConfig.cmake' -B '" + out.Path() + "'";
  const auto [packed, log] = RunShell(cpack + " -G 'DEB;TGZ'", scratch.Path(), "cpack.log");
  ASSERT_EQ(packed, 0) << log;
  const std::string version = kGrambleVersion;

  const fs::path tarball = fs::path(out.Path()) / ("gramble-" + version + "-Linux.tar.gz");
  ASSERT_TRUE(fs::is_regular_file(tarball)) << log;
  testing::TempDir opt;
  const auto [unpacked, tar_log] = RunShell(
      "tar -xzf '" + tarball.string() + "' -C '" + opt.Path() + "'", scratch.Path(), "tar");
  ASSERT_EQ(unpacked, 0) << tar_log;
  const fs::path folder = fs::path(opt.Path()) / ("gramble-" + version + "-Linux");
  EXPECT_EQ(std::distance(fs::directory_iterator(opt.Path()), fs::directory_iterator()), 1);
  PlaysLocalFromAnEmptyDirectory(folder / "games/gramble");

  fs::path deb;
  for (const auto& entry : fs::directory_iterator(out.Path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("gramble_" + version + "-1_", 0) == 0 && entry.path().extension() == ".deb") {
      deb = entry.path();
    }
  }
  ASSERT_FALSE(deb.empty()) << log;
  const auto [listed, contents] =
      RunShell("dpkg-deb -c '" + deb.string() + "'", scratch.Path(), "c");
  ASSERT_EQ(listed, 0) << contents;
  EXPECT_NE(contents.find("./usr/games/gramble\n"), std::string::npos) << contents;
  EXPECT_NE(contents.find("./usr/share/gramble/brimlow.dic\n"), std::string::npos) << contents;
  if (std::system("command -v lintian > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "lintian is not installed (tools/install-deps.sh installs it)";
  }
  // --fail-on makes any warning an exit status too; every tag it prints is shown.
  const auto [linted, tags] =
      RunShell("lintian --fail-on error,warning --tag-display-limit 0 '" + deb.string() + "'",
               scratch.Path(), "lintian.log");
  EXPECT_EQ(linted, 0) << tags;
  std::istringstream lines(tags);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) << line;
  }
}

}  // namespace
}  // namespace gramble
