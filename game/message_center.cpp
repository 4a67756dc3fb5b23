#include "game/message_center.h"

#include <algorithm>
#include <vector>

#include "base/fixed_record.h"
#include "base/text.h"
#include "doorkit/output.h"
#include "records/exchange_file.h"
#include "records/player_file.h"
#include "records/player_record.h"

namespace gramble {
namespace {

constexpr int kTextLength = static_cast<int>(kMessageTextLength);
constexpr int kLongTimeoutSeconds = 299;

MessageSender SenderOf(Game& game) {
  const LocalTime now = game.kit.clock.Now();
  return {game.PlayerName, game.kit.config.ConfigBbsName, DateWithCenturyText(now.Day())};
}

// The BBS of the player the caller typed: this BBS when the player file holds the name, or
// with inter-BBS play the exchange entry of that name the caller accepts.
std::optional<std::string> FindAddressee(Game& game, const std::string& name) {
  Kit& kit = game.kit;
  const std::string key = ExchangeNameKey(name);
  if (game.config.InterBbsMode == 0) {
    const PlayerFileGuard guard(PlayerLockFilePath(game.Dir), PlayerFileGuard::Mode::kShared);
    for (const PlayerRecord& player : ReadAllPlayers(OpenPlayerFile(game.Dir))) {
      if (ExchangeNameKey(player.Name) == key) return game.kit.config.ConfigBbsName;
    }
    return std::nullopt;
  }
  for (const std::string& bbs : BbsesOfPlayer(game.Dir, name)) {
    ClearLine(kit, 1, 1, 0);
    DisplayText(kit, "  To: {" + name + ", " + Shown(bbs, kExchangeBbsWidth) + "{",
                {.fg = 11, .row = 1, .col = 1, .codes = true});
    DisplayText(kit, " Is This Correct? <Y/n>", {.fg = 15, .bg = 1, .row = 12, .center = true});
    const std::string answer = ReadKey(game);
    ClearLine(kit, 12, 1, 0);
    if (answer == "Y" || answer.empty()) return bbs;
  }
  return std::nullopt;
}

// The text typed over its field from row on, then save or abort.
bool EnterAndSave(Game& game, ComposedMessage message, int row) {
  Kit& kit = game.kit;
  DisplayText(kit, " Word Wrap in effect... Press ENTER When Finished! ",
              {.fg = 15, .bg = 1, .row = 23, .center = true});
  DrawInputField(kit, kTextLength, row, 1, 7);
  game.config.InputTimeoutSeconds = kLongTimeoutSeconds;
  message.Text = ReadAnswer(game, kTextLength);
  for (;;) {
    ClearLine(kit, 22, 1, 0);
    DisplayText(kit, "(}S})ave   OR   (}A})bort",
                {.fg = 14, .row = 22, .center = true, .codes = true});
    const std::string answer = ReadKey(game);
    if (answer == "A") return false;
    if (answer == "S") {
      SaveMessage(game.Dir, SenderOf(game), message);
      return true;
    }
  }
}

bool SendNew(Game& game) {
  Kit& kit = game.kit;
  ClearScreen(kit, 0);
  DisplayText(kit, "  To: ", {.fg = 11, .row = 1, .col = 1});
  const std::string name = ReadAnswer(game, 25);
  if (name.empty()) return false;
  const std::optional<std::string> bbs = FindAddressee(game, name);
  if (!bbs) {
    DisplayText(kit, " Not a Current Player ", {.fg = 15, .bg = 4, .row = 12, .center = true});
    PressEnter(kit);
    return false;
  }
  DisplayText(kit, "Subj: ", {.fg = 11, .row = 2, .col = 1});
  const std::string subject = ReadAnswer(game, 35);
  if (subject.empty()) return false;
  return EnterAndSave(game, {name, *bbs, subject, ""}, 4);
}

bool SendReply(Game& game, const ReplyTo& reply) {
  Kit& kit = game.kit;
  ClearScreen(kit, 0);
  DisplayText(kit, "  To: {" + ShownTrimmed(reply.Name) + "{, " + Shown(reply.Bbs, 35),
              {.fg = 11, .row = 1, .col = 1, .codes = true});
  DisplayText(kit, "Subj: {" + Shown(reply.Subject, 35) + "{",
              {.fg = 11, .row = 2, .col = 1, .codes = true});
  for (std::size_t n = 0; n < kMessageLines; ++n) {
    DisplayText(kit, ShownTrimmed(reply.Text[n]),
                {.fg = 14, .row = 5 + static_cast<int>(n), .col = 1});
  }
  return EnterAndSave(game, {reply.Name, reply.Bbs, reply.Subject, ""}, 13);
}

void ShowMessage(Kit& kit, const MessageRecord& m) {
  ClearScreen(kit, 0);
  DisplayText(kit, "  To: {" + ShownTrimmed(m.ToName) + ", " + Shown(m.ToBbs, 35) + "{",
              {.fg = 10, .row = 1, .col = 1, .codes = true});
  DisplayText(kit, "From: {" + ShownTrimmed(m.FromName) + ", " + Shown(m.FromBbs, 35) + "{",
              {.fg = 15, .row = 2, .col = 1, .codes = true});
  DisplayText(kit, "Date: {" + Shown(m.PostDate, 10) + "{",
              {.fg = 10, .row = 3, .col = 1, .codes = true});
  DisplayText(kit, "Subj: {" + Shown(m.Subject, 35) + "{",
              {.fg = 15, .row = 4, .col = 1, .codes = true});
  for (std::size_t n = 0; n < kMessageLines; ++n) {
    DisplayText(kit, ShownTrimmed(m.Text[n]), {.fg = 15, .row = 7 + static_cast<int>(n), .col = 1});
  }
}

}  // namespace

void DrawInputField(Kit& kit, int length, int row, int column, int fg) {
  DisplayText(kit, std::string(static_cast<std::size_t>(length), '\xFE'),
              {.fg = fg, .row = row, .col = column});
  DisplayText(kit, " ", {.fg = fg, .row = row, .col = column});
  DisplayText(kit, "", {.fg = fg, .row = row, .col = column});
}

bool SendMessage(Game& game, const std::optional<ReplyTo>& reply) {
  return reply ? SendReply(game, *reply) : SendNew(game);
}

void ReadMessages(Game& game) {
  Kit& kit = game.kit;
  for (const WaitingMessage& waiting :
       MessagesFor(game.Dir, game.PlayerName, game.kit.config.ConfigBbsName)) {
    const MessageRecord message = UnpackMessageRecord(waiting.bytes);
    ShowMessage(kit, message);
    DisplayText(kit, "({R{)eply to Message   ({ENTER{) for Next Message",
                {.fg = 12, .row = 20, .center = true, .codes = true});
    std::optional<ReplyTo> reply;
    if (ReadKey(game) == "R") {
      reply = ReplyTo{std::string(TrimTrailingBlanks(message.FromName)), message.FromBbs,
                      message.Subject, message.Text};
    }
    MarkMessageRead(game.Dir, waiting);
    game.WaitingMessages = std::max(0, game.WaitingMessages - 1);
    if (reply) SendMessage(game, reply);
  }
}

void OpenMessageCenter(Game& game) {
  Kit& kit = game.kit;
  for (;;) {
    ClearScreen(kit, 0);
    DisplayText(kit, "(}R})ead Your Messages   (}S})end Message   (}Q})uit  ",
                {.fg = 11, .row = 12, .center = true, .codes = true});
    const std::string answer = ReadKey(game);
    if (answer == "R" && game.WaitingMessages > 0) {
      ReadMessages(game);
    } else if (answer == "S") {
      SendMessage(game, std::nullopt);
    } else if (answer == "Q") {
      return;
    }
  }
}

}  // namespace gramble
