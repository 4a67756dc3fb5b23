// The sysop's side of the session: the local screen's own writes, its status lines, a watcher
// of the session, the error banner and the screen saved around the sysop's shell and chat.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "doorkit/console/terminal_source.h"
#include "doorkit/console/virtual_screen.h"
#include "doorkit/kit.h"

namespace gramble {

// Writes on the local screen only, at (row, column) in a PC attribute; rows 24 and 25 too.
void WriteLocal(Kit& kit, int row, int column, std::string_view text, std::uint8_t attribute);
// Draws text in large letters on the local screen only, each character 8 rows by 8 columns
// from the banner font, the first with its top-left at (row, column). A set bit writes fill's
// first character (219, a solid block, when fill is empty) in attribute; the other cells keep
// what they show, and cells off the screen are skipped.
void ShowErrorBanner(Kit& kit, std::string_view text, std::string_view fill, int row, int column,
                     std::uint8_t attribute);

// Recomputes the kit clock and, with the local display on, redraws rows 24 and 25.
void UpdateStatus(Kit& kit);
// Switches rows 24 and 25 between the status display and the help line of the sysop keys.
void ToggleHelpLine(Kit& kit);
// For a session with no sysop's terminal, once the node is known: listens for a watcher on
// GRAMBLE.N<node>.sock in the working directory, whose terminal the local console then shows
// the session on and whose keys are the sysop's. The listener lives as long as the returned
// object, which must outlive the console. nullptr, with one line in VSTBAR.ERR, when the socket
// cannot be made: the session goes on unwatched.
std::unique_ptr<TerminalSource> ListenForWatcher(Kit& kit);

// A copy of the local screen's cells, row by row.
using SavedScreen = std::array<Cell, VirtualScreen::kRows * VirtualScreen::kCols>;
SavedScreen SaveScreen(const Kit& kit);
// Writes rows 1..23 of a saved screen again, to the caller and the local screen, each run of
// cells in one colour with one DisplayText.
void RestoreScreen(Kit& kit, const SavedScreen& saved);

}  // namespace gramble
