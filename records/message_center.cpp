#include "records/message_center.h"

#include <algorithm>
#include <vector>

#include "base/fixed_record.h"
#include "base/text.h"
#include "records/exchange_file.h"
#include "records/player_file.h"
#include "records/player_record.h"

namespace gramble {
namespace {

constexpr int kTextLength = static_cast<int>(kMessageTextLength);
constexpr int kLongTimeoutSeconds = 299;

std::string OneKey(MessageCenterSession& session) { return session.ask({1, true}); }

MessageSender SenderOf(MessageCenterSession& session) {
  const LocalTime now = session.kit.clock.Now();
  return {session.PlayerName, session.BbsName, DateWithCenturyText(now.Day())};
}

// The BBS of the player the caller typed: this BBS when the player file holds the name, or
// with inter-BBS play the exchange entry of that name the caller accepts.
std::optional<std::string> FindAddressee(MessageCenterSession& session, const std::string& name) {
  Kit& kit = session.kit;
  const std::string key = ExchangeNameKey(name);
  if (!session.InterBbsMode) {
    const PlayerFileGuard guard(PlayerLockFilePath(session.dir), PlayerFileGuard::Mode::kShared);
    for (const PlayerRecord& player : ReadAllPlayers(OpenPlayerFile(session.dir))) {
      if (ExchangeNameKey(player.Name) == key) return session.BbsName;
    }
    return std::nullopt;
  }
  for (const std::string& bbs : BbsesOfPlayer(session.dir, name)) {
    ClearLine(kit, 1, 1, 0);
    DisplayText(kit, "  To: {" + name + ", " + Shown(bbs, kExchangeBbsWidth) + "{",
                {.fg = 11, .row = 1, .col = 1, .codes = true});
    DisplayText(kit, " Is This Correct? <Y/n>", {.fg = 15, .bg = 1, .row = 12, .center = true});
    const std::string answer = OneKey(session);
    ClearLine(kit, 12, 1, 0);
    if (answer == "Y" || answer.empty()) return bbs;
  }
  return std::nullopt;
}

// The text typed over its field from row on, then save or abort.
bool EnterAndSave(MessageCenterSession& session, ComposedMessage message, int row) {
  Kit& kit = session.kit;
  DisplayText(kit, " Word Wrap in effect... Press ENTER When Finished! ",
              {.fg = 15, .bg = 1, .row = 23, .center = true});
  DrawInputField(kit, kTextLength, row, 1, 7);
  session.InputTimeoutSeconds = kLongTimeoutSeconds;
  message.Text = session.ask({kTextLength, false});
  for (;;) {
    ClearLine(kit, 22, 1, 0);
    DisplayText(kit, "(}S})ave   OR   (}A})bort",
                {.fg = 14, .row = 22, .center = true, .codes = true});
    const std::string answer = OneKey(session);
    if (answer == "A") return false;
    if (answer == "S") {
      SaveMessage(session.dir, SenderOf(session), message);
      return true;
    }
  }
}

bool SendNew(MessageCenterSession& session) {
  Kit& kit = session.kit;
  ClearScreen(kit, 0);
  DisplayText(kit, "  To: ", {.fg = 11, .row = 1, .col = 1});
  const std::string name = session.ask({25, false});
  if (name.empty()) return false;
  const std::optional<std::string> bbs = FindAddressee(session, name);
  if (!bbs) {
    DisplayText(kit, " Not a Current Player ", {.fg = 15, .bg = 4, .row = 12, .center = true});
    PressEnter(kit);
    return false;
  }
  DisplayText(kit, "Subj: ", {.fg = 11, .row = 2, .col = 1});
  const std::string subject = session.ask({35, false});
  if (subject.empty()) return false;
  return EnterAndSave(session, {name, *bbs, subject, ""}, 4);
}

bool SendReply(MessageCenterSession& session, const ReplyTo& reply) {
  Kit& kit = session.kit;
  ClearScreen(kit, 0);
  DisplayText(kit, "  To: {" + ShownTrimmed(reply.Name) + "{, " + Shown(reply.Bbs, 35),
              {.fg = 11, .row = 1, .col = 1, .codes = true});
  DisplayText(kit, "Subj: {" + Shown(reply.Subject, 35) + "{",
              {.fg = 11, .row = 2, .col = 1, .codes = true});
  for (std::size_t n = 0; n < kMessageLines; ++n) {
    DisplayText(kit, ShownTrimmed(reply.Text[n]),
                {.fg = 14, .row = 5 + static_cast<int>(n), .col = 1});
  }
  return EnterAndSave(session, {reply.Name, reply.Bbs, reply.Subject, ""}, 13);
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

bool SendMessage(MessageCenterSession& session, const std::optional<ReplyTo>& reply) {
  return reply ? SendReply(session, *reply) : SendNew(session);
}

void ReadMessages(MessageCenterSession& session) {
  Kit& kit = session.kit;
  for (const WaitingMessage& waiting :
       MessagesFor(session.dir, session.PlayerName, session.BbsName)) {
    const MessageRecord message = UnpackMessageRecord(waiting.bytes);
    ShowMessage(kit, message);
    DisplayText(kit, "({R{)eply to Message   ({ENTER{) for Next Message",
                {.fg = 12, .row = 20, .center = true, .codes = true});
    std::optional<ReplyTo> reply;
    if (OneKey(session) == "R") {
      reply = ReplyTo{std::string(TrimTrailingBlanks(message.FromName)), message.FromBbs,
                      message.Subject, message.Text};
    }
    MarkMessageRead(session.dir, waiting);
    session.WaitingMessages = std::max(0, session.WaitingMessages - 1);
    if (reply) SendMessage(session, reply);
  }
}

void RunMessageCenter(MessageCenterSession& session) {
  Kit& kit = session.kit;
  for (;;) {
    ClearScreen(kit, 0);
    DisplayText(kit, "(}R})ead Your Messages   (}S})end Message   (}Q})uit  ",
                {.fg = 11, .row = 12, .center = true, .codes = true});
    const std::string answer = OneKey(session);
    if (answer == "R" && session.WaitingMessages > 0) {
      ReadMessages(session);
    } else if (answer == "S") {
      SendMessage(session, std::nullopt);
    } else if (answer == "Q") {
      return;
    }
  }
}

}  // namespace gramble
