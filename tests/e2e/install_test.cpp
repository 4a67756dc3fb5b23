// The build installed as a sysop installs it, into a prefix of its own: what lands where, the
// programs stripped, and the installed door played LOCAL from an empty directory, where it
// finds its shipped files beside itself in share/gramble.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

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

// Whether an ELF file still holds its symbol table or debugging sections.
bool HasSymbols(const fs::path& program, const fs::path& scratch) {
  const fs::path sections = scratch / "sections.txt";
  const std::string command =
      "readelf -S --wide '" + program.string() + "' > '" + sections.string() + "'";
  if (std::system(command.c_str()) != 0) return true;
  const std::string listing = ReadWhole(sections);
  return listing.find(".symtab") != std::string::npos ||
         listing.find(".debug_info") != std::string::npos;
}

TEST(Install, PutsEachFileInPlaceAndTheInstalledDoorFindsItsData) {
  testing::TempDir prefix;
  testing::TempDir scratch;
  const std::string install = std::string("'") + CMAKE_COMMAND + "' --install '" +
                              GRAMBLE_BUILD_DIR + "' --prefix '" + prefix.Path() + "' > '" +
                              scratch.Path("install.log") + "' 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0) << ReadWhole(scratch.Path("install.log"));

  const fs::path root = prefix.Path();
  for (const char* program : {"bin/gramble", "bin/nodeprep", "bin/gramble-league"}) {
    SCOPED_TRACE(program);
    ASSERT_TRUE(fs::is_regular_file(root / program));
    EXPECT_FALSE(HasSymbols(root / program, scratch.Path())) << "not stripped";
  }
  for (const char* name : {"brimlow.dic", "BRIMLOW.DIX", "GRAMBLE.INS", "WORDLIST-LICENSE.txt"}) {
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
  for (const char* page : {"share/man/man6/gramble.6", "share/man/man6/nodeprep.6",
                           "share/man/man6/gramble-league.6"}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(ReadWhole(root / page).rfind(".TH ", 0), 0u) << "a manual page";
  }
  EXPECT_TRUE(fs::is_regular_file(root / "share/doc/gramble/README.md"));
  EXPECT_TRUE(fs::is_regular_file(root / "share/doc/gramble/WORDLIST-LICENSE.txt"));

  // A sysop tries it: no --data, nothing in the working directory.
  testing::TempDir empty;
  DoorProcess door((root / "bin/gramble").string(), {"--local"}, empty.Path(),
                   DoorProcess::Line::kConsole, {"LANG=C"});
  EXPECT_TRUE(door.Answer("Instructions?", "n\r"));
  EXPECT_TRUE(door.Answer("Option:", "q\r"));
  EXPECT_TRUE(door.Answer("Another", "n\r"));
  EXPECT_TRUE(door.Answer("Continue", "\r"));
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(testing::LastText(door.Received()), "Returning you to DOS");
  EXPECT_FALSE(fs::exists(empty.Path("VSTBAR.ERR"))) << ReadWhole(empty.Path("VSTBAR.ERR"));
  EXPECT_FALSE(fs::exists(empty.Path("brimlow.dic"))) << "nothing copied in";
  EXPECT_TRUE(fs::exists(empty.Path("GRAMBLE.USR"))) << "the game's own files are made here";
}

}  // namespace
}  // namespace gramble
