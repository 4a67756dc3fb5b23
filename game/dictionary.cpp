#include "game/dictionary.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>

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

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { ::close(fd_); }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads count bytes at offset; bytes past the end of the file are blanks.
void ReadPiece(int fd, std::int64_t offset, char* buffer, std::size_t count, const fs::path& path) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, kPlaceDictionary, path.string());
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  std::fill(buffer + done, buffer + count, ' ');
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

bool LookUpWord(const DictionaryIndex& index, const fs::path& dictionary_path,
                std::string_view word) {
  const Descriptor file(OpenFileForReading(dictionary_path.string()));
  if (file.get() < 0) ThrowErrno(errno, kPlaceDictionary, dictionary_path.string());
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

  struct stat status;
  if (::fstat(file.get(), &status) != 0) {
    ThrowErrno(errno, kPlaceDictionary, dictionary_path.string());
  }
  const std::int64_t file_size = status.st_size;

  // A word matches only a whole record of the section. Records that start outside the file
  // are all blanks and can match no word, so only those that start inside it are read.
  const std::int64_t records = length / kRecord;
  const std::int64_t first_record = start >= 0 ? 0 : (-start + kRecord - 1) / kRecord;
  const std::int64_t end_record =
      file_size > start ? std::min(records, (file_size - start + kRecord - 1) / kRecord) : 0;
  if (first_record >= end_record) return false;
  const std::int64_t begin = start + first_record * kRecord;
  const std::int64_t end = start + end_record * kRecord;

  const auto piece_size =
      static_cast<std::size_t>(std::min<std::int64_t>(kDictionaryPieceBytes, end - begin));
  const std::unique_ptr<char[]> piece(new char[piece_size]);
  // The head of a record that the end of the last piece cut off.
  std::array<char, kDictionaryRecordBytes> split{};
  std::size_t split_bytes = 0;
  for (std::int64_t at = begin; at < end; at += kDictionaryPieceBytes) {
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(piece_size, end - at));
    ReadPiece(file.get(), at, piece.get(), count, dictionary_path);
    std::size_t offset = 0;
    if (split_bytes > 0) {
      offset = kDictionaryRecordBytes - split_bytes;
      std::memcpy(split.data() + split_bytes, piece.get(), offset);
      if (std::memcmp(split.data(), padded.data(), kDictionaryRecordBytes) == 0) return true;
    }
    for (; offset + kDictionaryRecordBytes <= count; offset += kDictionaryRecordBytes) {
      if (std::memcmp(piece.get() + offset, padded.data(), kDictionaryRecordBytes) == 0) {
        return true;
      }
    }
    split_bytes = count - offset;
    std::memcpy(split.data(), piece.get() + offset, split_bytes);
  }
  return false;
}

}  // namespace gramble
