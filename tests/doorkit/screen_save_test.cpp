// The saved local screen written back: the same board on the local screen and on the caller's.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <regex>
#include <string>

#include "doorkit/output.h"
#include "doorkit/sysop_screen.h"
#include "tests/support/kit_fixture.h"

namespace gramble {
namespace {

using ScreenSaveTest = testing::KitTest;

// A row's cells as text: each character and its attribute in hex; with seen, a blank's only as
// far as it shows (its background and blink).
std::string Cells(const VirtualScreen& screen, int row, bool seen = false) {
  std::string cells;
  char hex[8];
  for (int col = 1; col <= 80; ++col) {
    const Cell& cell = screen.At(row, col);
    std::snprintf(hex, sizeof hex, "%02x", seen && cell.ch == ' ' ? cell.attr & 0xF0 : cell.attr);
    cells += static_cast<char>(cell.ch);
    cells += hex;
  }
  return cells;
}

std::string SavedCells(const SavedScreen& saved, int row, bool seen = false) {
  VirtualScreen screen;
  for (int col = 1; col <= 80; ++col) {
    screen.PutCell(row, col, saved[static_cast<std::size_t>((row - 1) * 80 + col - 1)]);
  }
  return Cells(screen, row, seen);
}

// The attribute changes inside the door's rows: each starts another DisplayText.
int Runs(const SavedScreen& saved) {
  int runs = 0;
  for (int row = 0; row < kLastDoorRow; ++row) {
    ++runs;
    for (int col = 1; col < 80; ++col) {
      if (saved[static_cast<std::size_t>(row * 80 + col)].attr !=
          saved[static_cast<std::size_t>(row * 80 + col - 1)].attr) {
        ++runs;
      }
    }
  }
  return runs;
}

void DrawBoard(Kit& kit) {
  ClearScreen(kit, 0);
  DrawBox(kit, {.top = 2,
                .left = 5,
                .bottom = 8,
                .right = 40,
                .style = 2,
                .frame_fg = 11,
                .frame_bg = 1,
                .fill_fg = 14,
                .fill_bg = 1,
                .shadow_bg = 0,
                .title = "Board",
                .title_fg = 15,
                .title_bg = 4});
  DisplayText(kit, "bright blink", {.fg = 12, .blink = true, .row = 12, .col = 30});
  DisplayText(kit, "dark blink", {.fg = 3, .bg = 5, .blink = true, .row = 13, .col = 30});
  DisplayText(kit, std::string(80, '#'), {.fg = 6, .bg = 2, .row = 15, .col = 1});
  DisplayText(kit, "Form WORD or ^Option^: ", {.fg = 10, .row = 20, .col = 1, .codes = true});
  DisplayText(kit, "last row", {.fg = 9, .row = 23, .col = 73});
}

TEST_F(ScreenSaveTest, RestoreBringsTheSavedBoardBackOnBothScreens) {
  DrawBoard(kit);
  const SavedScreen saved = SaveScreen(kit);
  ClearScreen(kit, 4);
  DisplayText(kit, "something else entirely", {.fg = 13, .row = 12, .col = 20});
  TakeSent();

  RestoreScreen(kit, saved);
  // The caller's terminal, which has seen the whole session.
  const VirtualScreen& callers = CallerScreen();
  const std::string sent = TakeSent();
  for (int row = 1; row <= kLastDoorRow; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(Cells(console.Screen(), row), SavedCells(saved, row));
    EXPECT_EQ(Cells(callers, row, true), SavedCells(saved, row, true));
  }
  // One DisplayText for each run of one colour: the caller gets a cursor position at most for
  // each.
  const std::regex position("\x1b\\[[0-9;]*H");
  EXPECT_LE(std::distance(std::sregex_iterator(sent.begin(), sent.end(), position),
                          std::sregex_iterator()),
            Runs(saved));
  // The status lines are the sysop's and stay.
  EXPECT_EQ(Row(25).substr(59, 9), "HOME=Help");
}

TEST_F(ScreenSaveTest, CellsThatWouldMoveTheCursorComeBackBlank) {
  ClearScreen(kit, 0);
  const std::string row5 = "a\x1b\r\n\a\b\t\f\x03\x18z";
  for (std::size_t i = 0; i < row5.size(); ++i) {
    console.Screen().PutCell(5, 10 + static_cast<int>(i),
                             {static_cast<std::uint8_t>(row5[i]), MakeAttribute(14, 1)});
  }
  const SavedScreen saved = SaveScreen(kit);
  TakeSent();
  RestoreScreen(kit, saved);
  const VirtualScreen& callers = CallerScreen();
  const std::string shown = "a       \x03\x18z";
  EXPECT_EQ(Row(5).substr(9, shown.size()), shown);
  EXPECT_EQ(callers.RowText(5).substr(9, shown.size()), shown);
  EXPECT_EQ(Cells(callers, 6, true), Cells(console.Screen(), 6, true));
}

}  // namespace
}  // namespace gramble
