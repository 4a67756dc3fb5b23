// The door's exchange file as a round leaves it, at the hub and at a node alike: the header with
// the league's month and prior winner, this BBS's own entries as its door keeps them (less those
// of a month gone, with this BBS's location), then the other BBSes' entries the round brings.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "league/run.h"
#include "records/exchange_file.h"

namespace league {

// This BBS's own entries whose scores belong to month written or the one before. A player whose
// first scores of month written are still hidden behind a higher one of the month before (the
// door's merge keeps the higher score until the league drops the old month) is there with the
// door's player file's entry of month written too, so that a month's first scores reach the
// league in the run that closes the old month.
std::vector<gramble::ExchangeEntry> OwnEntries(const Run& run, MonthNumber written);

// others: the other BBSes' entries to write, made from those the file holds. When entries of this
// BBS of a month gone
// are dropped, the door's player file (once it has started the open month) gives them afresh: the
// door's own merge would otherwise keep an old month's higher score, and its players would show
// nothing until their next session.
using OthersOf =
    std::function<std::vector<gramble::ExchangeEntry>(std::vector<gramble::ExchangeEntry> held)>;
void PublishExchange(Run& run, MonthNumber month, const Winner& prior, const OthersOf& others);

// GRAMBLE.T10 replaced by screen. What another user or the mailer left there in place of the
// file (a folder, a FIFO, a device, a link the link rule does not follow) is named in the log
// and left as it is; the run goes on without the top ten.
void WriteTopTen(Run& run, std::string_view screen);

}  // namespace league
