// Our own door games; GRAMBLE is number 21. Each title must fit the door question, which leaves
// room for 46 characters.
#include "nodeprep/door_titles.h"

namespace nodeprep {

const std::array<std::string_view, kDoorCount> DoorTitleTable = {
    "Copperfen Traders",     // 1
    "Lanternmoor Keep",      // 2
    "Orbital Turnip Farm",   // 3
    "Saltmarsh Siege",       // 4
    "Glimmerdeep Mines",     // 5
    "Thimble Armada",        // 6
    "Velvet Asteroid Run",   // 7
    "Cobblestone Tycoon",    // 8
    "Gearwright Duels",      // 9
    "Marrowfield Rangers",   // 10
    "Pebbleton Derby",       // 11
    "Quasar Quilt",          // 12
    "Rookhaven Gauntlet",    // 13
    "Skyloom Corsairs",      // 14
    "Tidewater Tollkeeper",  // 15
    "Umberhollow Crawl",     // 16
    "Wickerbridge Wagers",   // 17
    "Zephyr Parcel Post",    // 18
    "Brambleknot Riddles",   // 19
    "Frostgrain Dominion",   // 20
    "GRAMBLE",               // 21
    "Kettledrum Cavalry",    // 22
    "Nightjar Lighthouse",   // 23
};

}  // namespace nodeprep
