#include "game/dictionary.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "base/door_error.h"
#include "base/file_names.h"
#include "base/numbers.h"

namespace gramble {
namespace {

namespace fs = std::filesystem;

// Index numbers are held to this many records, far past any dictionary, so that every byte
// offset stays exact.
constexpr double kFarthestRecord = 1e14;

// The leading number needs only the head of a field; the rest of an absurdly long one is not
// kept.
constexpr std::size_t kLongestIndexField = 64;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// A record's 7 bytes as one number, bytes past the end of the data as blanks.
std::uint64_t RecordKey(std::string_view data, std::size_t at) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < kDictionaryRecordBytes; ++i) {
    const auto byte = static_cast<unsigned char>(at + i < data.size() ? data[at + i] : ' ');
    key |= std::uint64_t{byte} << (8 * i);
  }
  return key;
}

}  // namespace

fs::path FindReadOnlyFile(const fs::path& dir, std::string_view name) {
  return FindFileAnyCase((dir / fs::path(name)).string());
}

DictionaryIndex LoadDictionaryIndex(const fs::path& path) {
  // Through a descriptor that cannot wait on a FIFO, and only of a regular file.
  const int fd = OpenFileForReading(path.string());
  if (fd < 0) ThrowErrno(errno, kPlaceDictionaryIndex, path.string());
  std::unique_ptr<std::FILE, FileCloser> file(fdopen(fd, "rb"));
  if (!file) {
    const int error = errno;
    close(fd);
    ThrowErrno(error, kPlaceDictionaryIndex, path.string());
  }
  DictionaryIndex index{};
  std::size_t count = 0;
  std::string field;
  bool blank = true;
  while (count < index.size()) {
    const int c = std::fgetc(file.get());
    if (c == EOF || c == ',' || c == '\r' || c == '\n') {
      if (!blank) index[count++] = LeadingNumber(field);
      field.clear();
      blank = true;
      if (c == EOF) break;
    } else {
      if (field.size() < kLongestIndexField) field += static_cast<char>(c);
      if (c != ' ') blank = false;
    }
  }
  if (std::ferror(file.get())) ThrowErrno(errno, kPlaceDictionaryIndex, path.string());
  if (count < index.size()) {
    throw DoorFailure(kErrInputPastEnd, kPlaceDictionaryIndex,
                      path.string() + ": fewer than 27 numbers");
  }
  return index;
}

std::string PadWord(std::string_view word) {
  std::string padded(word);
  if (padded.size() < kDictionaryRecordBytes) padded.resize(kDictionaryRecordBytes, ' ');
  return padded;
}

Dictionary::Dictionary(std::string bytes) : bytes_(std::move(bytes)) {}

void Dictionary::Sort() const {
  sorted_done_ = true;
  const std::size_t records = (bytes_.size() + kDictionaryRecordBytes - 1) / kDictionaryRecordBytes;
  sorted_.reserve(records);
  for (std::size_t r = 0; r < records; ++r) {
    sorted_.emplace_back(RecordKey(bytes_, r * kDictionaryRecordBytes),
                         static_cast<std::uint32_t>(r));
  }
  std::sort(sorted_.begin(), sorted_.end());
}

bool Dictionary::HoldsRecord(std::string_view padded, std::int64_t first, std::int64_t end) const {
  if (!sorted_done_) Sort();
  const std::uint64_t key = RecordKey(padded, 0);
  // The first record of that key at or after first.
  const auto at =
      std::lower_bound(sorted_.begin(), sorted_.end(),
                       std::pair<std::uint64_t, std::uint32_t>(
                           key, static_cast<std::uint32_t>(std::max<std::int64_t>(first, 0))));
  return at != sorted_.end() && at->first == key && at->second < end;
}

Dictionary LoadDictionary(const fs::path& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    throw DoorFailure(kErrFileNotFound, kPlaceDictionary, path.string() + ": no dictionary");
  }
  auto bytes = ReadWholeFile(path.string());
  if (!bytes) ThrowErrno(errno, kPlaceDictionary, path.string());
  return Dictionary(std::move(*bytes));
}

bool LookUpWord(const DictionaryIndex& index, const Dictionary& dictionary, std::string_view word) {
  if (word.empty() || word.size() > kDictionaryRecordBytes || word[0] < 'A' || word[0] > 'Z') {
    return false;
  }
  const std::string padded = PadWord(word);
  const int letter = word[0] - 'A';
  if (std::isnan(index[letter]) || std::isnan(index[letter + 1])) return false;
  const double first = std::clamp(index[letter], -kFarthestRecord, kFarthestRecord);
  const double next = std::clamp(index[letter + 1], -kFarthestRecord, kFarthestRecord);

  // The letter's section and the one record after it, from its first byte counted from 0.
  constexpr std::int64_t kRecord = kDictionaryRecordBytes;
  const auto start = static_cast<std::int64_t>(std::nearbyint(first * 7 - 6)) - 1;
  const auto length = static_cast<std::int64_t>(std::nearbyint((next - first) * 7 + 7));
  if (length < kRecord) return false;

  // A word matches only a whole record of the section. Records that start outside the file
  // are all blanks and can match no word, so only those that start inside it count.
  const std::string& bytes = dictionary.Bytes();
  const auto file_size = static_cast<std::int64_t>(bytes.size());
  const std::int64_t records = length / kRecord;
  const std::int64_t first_record = start >= 0 ? 0 : (-start + kRecord - 1) / kRecord;
  const std::int64_t end_record =
      file_size > start ? std::min(records, (file_size - start + kRecord - 1) / kRecord) : 0;
  if (first_record >= end_record) return false;
  const std::int64_t begin = start + first_record * kRecord;
  const std::int64_t end = start + end_record * kRecord;

  // An index of whole record numbers puts the section on the file's own records.
  if (begin % kRecord == 0) return dictionary.HoldsRecord(padded, begin / kRecord, end / kRecord);
  const std::uint64_t key = RecordKey(padded, 0);
  for (std::int64_t at = begin; at < end; at += kRecord) {
    if (RecordKey(bytes, static_cast<std::size_t>(at)) == key) return true;
  }
  return false;
}

}  // namespace gramble
