// The door's name and version as its files carry them, and the names of the files in its working
// directory that other programs share: each is spelt here once.
#pragma once

#include "gramble_version.h"

namespace gramble {

inline constexpr char kDoorName[] = "GRAMBLE";
// Shown on the door's screens and written into the exchange file's header.
inline constexpr char kDoorVersion[] = " " GRAMBLE_VERSION;

inline constexpr char kPlayerFileName[] = "GRAMBLE.USR";
// Locked, never written, never deleted: it outlives the player file it guards.
inline constexpr char kPlayerLockFileName[] = "GRAMBLE.LCK";
inline constexpr char kExchangeFileName[] = "GRAMBLE.ISC";
// The exchange file's old bytes while a whole rewrite of it is on its way (see exchange_file.h).
inline constexpr char kExchangeJournalName[] = "GRAMBLE.ISC.LEAGUE-JOURNAL";
// The exchange file's name with its extension replaced.
inline constexpr char kMessageFileName[] = "GRAMBLE.MSG";
// The screen shown after the standings; the league writes it, the door only reads it.
inline constexpr char kTopTenFileName[] = "GRAMBLE.T10";

}  // namespace gramble
