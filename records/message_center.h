// The message center the game board opens: reading the messages waiting for the caller (each
// marked read once shown, with the offer of a reply), and sending a message to a player of
// this BBS, or with inter-BBS play to a player of any BBS in the exchange file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "doorkit/doorkit.h"
#include "records/message_file.h"

namespace gramble {

// A question to the caller.
struct MessageAsk {
  int max_length = 0;
  bool one_key = false;  // a single key answers; ENTER alone gives ""
};

// What the message center works with; the game fills it for one visit.
struct MessageCenterSession {
  Kit& kit;
  std::filesystem::path dir;
  std::string PlayerName;  // 30 characters, upper case
  std::string BbsName;     // ConfigBbsName
  bool InterBbsMode = false;
  // Counted when the session began; one less for each message shown.
  int& WaitingMessages;
  // The game's time-out at its prompts; the text entry sets it to 299 seconds for the rest of
  // the session.
  std::int32_t& InputTimeoutSeconds;
  // The game's way of asking: the answer upper-cased, the session ended when the caller stays
  // idle past the time-out.
  std::function<std::string(const MessageAsk&)> ask;
};

// The message being answered.
struct ReplyTo {
  std::string Name;  // its FromName, trailing blanks removed
  std::string Bbs;   // its FromBbs, 35 characters
  std::string Subject;
  std::array<std::string, kMessageLines> Text;
};

// The menu, until the caller quits; the board is drawn again by its caller.
void RunMessageCenter(MessageCenterSession& session);
// A new message (reply empty) or a reply: addressing, subject, text and the choice to save or
// drop it. True when it was saved.
bool SendMessage(MessageCenterSession& session, const std::optional<ReplyTo>& reply);
// Shows each waiting message in turn, marks it read, and sends a reply when asked for.
void ReadMessages(MessageCenterSession& session);
// A field of length characters 254 at (row, column) in fg, its first cell blank and the cursor
// left there.
void DrawInputField(Kit& kit, int length, int row, int column, int fg);

}  // namespace gramble
