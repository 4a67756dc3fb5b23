// The message center the game board opens: reading the messages waiting for the caller (each
// marked read once shown, with the offer of a reply), and sending a message to a player of
// this BBS, or with inter-BBS play to a player of any BBS in the exchange file.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "game/game.h"
#include "records/message_file.h"

namespace gramble {

// The message being answered.
struct ReplyTo {
  std::string Name;  // its FromName, trailing blanks removed
  std::string Bbs;   // its FromBbs, 35 characters
  std::string Subject;
  std::array<std::string, kMessageLines> Text;
};

// The menu is OpenMessageCenter (game.h). Every question goes through ReadAnswer or ReadKey; the
// text entry sets the game's time-out to 299 seconds for the rest of the session.

// A new message (reply empty) or a reply: addressing, subject, text and the choice to save or
// drop it. True when it was saved.
bool SendMessage(Game& game, const std::optional<ReplyTo>& reply);
// Shows each waiting message in turn, marks it read, and sends a reply when asked for.
void ReadMessages(Game& game);
// A field of length characters 254 at (row, column) in fg, its first cell blank and the cursor
// left there.
void DrawInputField(Kit& kit, int length, int row, int column, int fg);

}  // namespace gramble
