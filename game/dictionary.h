// The dictionary: brimlow.dic, words of 3 to 7 letters A-Z in 7-byte blank-padded records with
// nothing between them, grouped by initial letter from A to Z; and its index BRIMLOW.DIX, 27
// numbers giving the record (counted from 1) where each letter's words begin, the 27th the
// record after the last word. A lookup reads only the word's letter's section.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace gramble {

inline constexpr char kDictionaryIndexName[] = "BRIMLOW.DIX";
inline constexpr char kDictionaryName[] = "brimlow.dic";

// Place codes of the dictionary's run-time failures.
inline constexpr int kPlaceDictionaryIndex = 1301;
inline constexpr int kPlaceDictionary = 1302;

inline constexpr int kDictionaryRecordBytes = 7;
// No piece of the dictionary read into memory is larger than this.
inline constexpr int kDictionaryPieceBytes = 32000;

// Entry k (0 for A ... 25 for Z) is the first record of that letter's words, entry 26 the
// record after the last word; a letter without words has the next letter's number.
using DictionaryIndex = std::array<double, 27>;

// The file name in dir, or when that does not exist a directory entry of the same name in
// another letter case (a file copied from DOS). When neither exists, dir / name, so that
// opening it fails as a missing file.
std::filesystem::path FindReadOnlyFile(const std::filesystem::path& dir, std::string_view name);

// Reads the index's first 27 numbers, each ended by a line end (CR LF, LF or CR) or a comma;
// blank lines are skipped. A missing file throws DoorFailure 53, fewer than 27 numbers 62.
DictionaryIndex LoadDictionaryIndex(const std::filesystem::path& path);

// The word filled up with blanks to a record's 7 bytes, as the dictionary holds it.
std::string PadWord(std::string_view word);

// Whether the word (3 to 7 letters A-Z) is in the dictionary. The file is opened for this
// lookup only, so that other nodes can read it too; a missing file throws DoorFailure 53.
// Index numbers that run backwards find nothing; bytes outside the file read as blanks.
bool LookUpWord(const DictionaryIndex& index, const std::filesystem::path& dictionary_path,
                std::string_view word);

}  // namespace gramble
