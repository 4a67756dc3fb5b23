// The dictionary: brimlow.dic, words of 3 to 7 letters A-Z in 7-byte blank-padded records with
// nothing between them, grouped by initial letter from A to Z; and its index BRIMLOW.DIX, 27
// numbers giving the record (counted from 1) where each letter's words begin, the 27th the
// record after the last word. The file is read once per session (it does not change while the
// door runs); a lookup searches only the word's letter's section, in memory.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gramble {

inline constexpr char kDictionaryIndexName[] = "BRIMLOW.DIX";
inline constexpr char kDictionaryName[] = "brimlow.dic";

// Place codes of the dictionary's run-time failures.
inline constexpr int kPlaceDictionaryIndex = 1301;
inline constexpr int kPlaceDictionary = 1302;

inline constexpr int kDictionaryRecordBytes = 7;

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

// The dictionary file's bytes with its records sorted for search. The sort waits for the first
// search: the file is read at the start, when a missing one must stop the door, but sorting
// its records then would hold up the title.
class Dictionary {
 public:
  Dictionary() = default;
  explicit Dictionary(std::string bytes);

  const std::string& Bytes() const { return bytes_; }
  // Whether a record that starts at a multiple of 7 bytes, from record first up to but not
  // including record end (counted from 0), holds the padded word; bytes past the end of the
  // file are blanks.
  bool HoldsRecord(std::string_view padded, std::int64_t first, std::int64_t end) const;

 private:
  // Sorts the records on the first search.
  void Sort() const;

  std::string bytes_;
  // Every record's 7 bytes as a number, with its record number, in ascending order; empty
  // until the first search (sorted_done_).
  mutable std::vector<std::pair<std::uint64_t, std::uint32_t>> sorted_;
  mutable bool sorted_done_ = false;
};

// Reads the whole dictionary file. A missing file (or one that is no regular file) throws
// DoorFailure 53, any other failure to read it the error of its errno.
Dictionary LoadDictionary(const std::filesystem::path& path);

// Whether the word (3 to 7 letters A-Z) is in the dictionary: a whole record of its letter's
// section, the section being the index's records of the letter and the one record after them.
// Index numbers that run backwards find nothing; bytes outside the file read as blanks.
bool LookUpWord(const DictionaryIndex& index, const Dictionary& dictionary, std::string_view word);

}  // namespace gramble
