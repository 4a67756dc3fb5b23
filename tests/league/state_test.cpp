// The league's state and table files of the first version, as an installation of it left them,
// are read by today's program: what it had taken from and sent to each BBS, and the table.
#include <gtest/gtest.h>

#include "base/fixed_record.h"
#include "league/league_state.h"
#include "tests/league/league_world.h"

namespace league::testing {
namespace {

using gramble::Int32Field;
using gramble::RecordWriter;
using gramble::TextField;

TEST(StateTest, AStateAndATableOfTheFirstVersionAreRead) {
  gramble::testing::TempDir dir;
  // The first version's state: a 128-byte head, then 56 bytes a peer.
  std::string state(128 + 56, '\0');
  {
    RecordWriter head(std::span<char>(state.data(), 128));
    head.Put(TextField{0, 8}, "GRLSTAT1");
    head.Put(Int32Field{8}, 202606);  // the open month
    head.Put(Int32Field{12}, 9);      // the next serial
    head.Put(Int32Field{16}, 1);      // one peer
    RecordWriter peer(std::span<char>(state.data() + 128, 56));
    peer.Put(TextField{0, 3}, "002");
    peer.Put(Int32Field{4}, 5);          // next out
    peer.Put(Int32Field{8}, 3);          // taken below
    peer.Put(Int32Field{12}, 20260610);  // heard
    peer.Put(Int32Field{20}, 1);         // one taken above
    peer.Put(Int32Field{24}, 7);
  }
  WriteFile(dir.Path(kStateFileName), state);
  gramble::ExchangeEntry e;
  e.PlayerBbs = "Node A";
  e.Name = "ALICE";
  e.Score = 900;
  std::string table(16, '\0');
  std::string("GRLTABL1").copy(table.data(), 8);
  std::string month(4, '\0');
  RecordWriter(month).Put(Int32Field{0}, 202606);
  table += month + gramble::PackExchangeEntry(e);
  WriteFile(dir.Path(kTableFileName), table);

  const auto loaded = LoadState(dir.Path());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->open_month, 202606);
  EXPECT_EQ(loaded->next_serial, 9u);
  EXPECT_EQ(loaded->start, 0u);  // chosen afresh by the next run
  ASSERT_EQ(loaded->peers.size(), 1u);
  const PeerState& p = loaded->peers[0];
  EXPECT_EQ(p.ibbs, "002");
  EXPECT_EQ(p.next_out, 5u);
  EXPECT_TRUE(p.Taken(2));
  EXPECT_FALSE(p.Taken(3));
  EXPECT_TRUE(p.Taken(7));
  EXPECT_EQ(p.newest, 7u);
  EXPECT_EQ(p.heard_day, 20260610);

  const auto loaded_table = LoadTable(dir.Path());
  ASSERT_TRUE(loaded_table);
  const std::vector<TableEntry>* rows = &loaded_table->entries;
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].month, 202606);
  EXPECT_EQ(gramble::PackExchangeEntry((*rows)[0].entry), gramble::PackExchangeEntry(e));
  EXPECT_FALSE((*rows)[0].removed);

  // Saved again in today's version and read back alike.
  gramble::testing::CountingSync sync;
  SaveState(dir.Path(), *loaded, sync);
  const auto again = LoadState(dir.Path());
  ASSERT_TRUE(again);
  ASSERT_EQ(again->peers.size(), 1u);
  EXPECT_EQ(again->peers[0].next_out, 5u);
  EXPECT_TRUE(again->peers[0].Taken(7));
  EXPECT_FALSE(again->peers[0].Taken(4));
}

// A round logs the entries it changed after the table's file; a batch a stopped run left
// incomplete is left out, and the next round's batch goes over it.
TEST(StateTest, TheTableIsItsWholeSaveAndTheWholeBatchesLoggedAfterIt) {
  gramble::testing::TempDir dir;
  gramble::testing::CountingSync sync;
  const auto entry = [](const std::string& name, double score) {
    TableEntry t{202606, {}, 3};
    t.entry.PlayerBbs = "Node A";
    t.entry.Name = name;
    t.entry.Score = score;
    return t;
  };
  std::vector<TableEntry> table = {entry("ANN", 1), entry("AL", 2)};
  SaveTable(dir.Path(), table, sync);
  const auto names = [&]() {
    const auto loaded = LoadTable(dir.Path());
    std::string all;
    if (!loaded) return std::string("damaged");
    for (const TableEntry& t : loaded->entries) {
      all += std::string(gramble::TrimTrailingBlanks(t.entry.Name)) + "=" +
             std::to_string(static_cast<int>(t.entry.Score)) + (t.removed ? "-" : "") + " ";
    }
    return all + std::to_string(loaded->logged);
  };

  table[1].entry.Score = 20;
  table.push_back(entry("BO", 3));
  LogTableChanges(dir.Path(), *LoadTable(dir.Path()), table, {1, 2}, sync);
  EXPECT_EQ(names(), "ANN=1 AL=20 BO=3 2");
  const std::string path = dir.Path(kTableFileName);
  const std::uintmax_t whole = std::filesystem::file_size(path);

  // Stopped half-way through writing its batch.
  table[0].removed = true;
  LogTableChanges(dir.Path(), *LoadTable(dir.Path()), table, {0}, sync);
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 9);
  EXPECT_EQ(names(), "ANN=1 AL=20 BO=3 2");
  EXPECT_EQ(LoadTable(dir.Path())->end, whole);

  table[2].entry.Score = 30;
  LogTableChanges(dir.Path(), *LoadTable(dir.Path()), table, {0, 2}, sync);
  EXPECT_EQ(names(), "ANN=1- AL=20 BO=30 4");

  // Saved whole again, the log is gone.
  SaveTable(dir.Path(), table, sync);
  EXPECT_EQ(names(), "ANN=1- AL=20 BO=30 0");
  EXPECT_LT(std::filesystem::file_size(path), whole);
}

}  // namespace
}  // namespace league::testing
