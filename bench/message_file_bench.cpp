// The message file at 100,000 records: a message saved while record 5 is free, beside one
// record's read and write under the same open and lock (target: within 2 times); the caller's
// waiting messages listed and counted, beside one read of the whole file (target: within 2
// times). Prints the medians and the peak resident memory of the saves and listings, which
// must stay far below the file's size.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "records/message_file.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace gramble;
using namespace gramble::bench;

constexpr long long kRecords = 100000;
constexpr long long kFree = 5;
constexpr int kCallersMessages = 25;
const char kBbs[] = "Bench BBS";
const char kCaller[] = "PAT CALLER";

std::string MessageTo(const std::string& name, std::int16_t deleted) {
  MessageRecord r;
  r.Deleted = deleted;
  r.ToName = name;
  r.FromName = "SENDER";
  r.PostDate = "06-01-2026";
  r.FromBbs = kBbs;
  r.ToBbs = kBbs;
  r.Text[0] = "A MESSAGE OF A FEW WORDS";
  r.Subject = "HELLO";
  return PackMessageRecord(r);
}

// Every record a waiting message, the caller's spread through the file, record kFree read.
void WriteMessageFile(const std::filesystem::path& path) {
  // Written a record at a time, so that the benchmark's own peak memory stays small.
  std::ofstream out(path, std::ios::binary);
  for (long long n = 1; n <= kRecords; ++n) {
    const bool callers = n % (kRecords / kCallersMessages) == 0;
    out << MessageTo(callers ? kCaller : "SOMEBODY " + std::to_string(n % 5000),
                     n == kFree ? 1 : 0);
  }
}

// Frees record kFree again between two saves, untimed.
void FreeAgain(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_WRONLY);
  const char read_mark[2] = {1, 0};
  if (pwrite(fd, read_mark, 2, (kFree - 1) * kMessageRecordSize) != 2) std::perror("pwrite");
  close(fd);
}

// The floor of a save: the file opened and locked whole, one record read and written.
void OneRecordReadAndWrite(const std::filesystem::path& path, const std::string& record) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  fcntl(fd, F_OFD_SETLKW, &whole);
  char bytes[kMessageRecordSize];
  const off_t at = (kFree - 1) * kMessageRecordSize;
  if (pread(fd, bytes, sizeof bytes, at) != sizeof bytes ||
      pwrite(fd, record.data(), record.size(), at) != static_cast<ssize_t>(record.size())) {
    std::perror("record");
  }
  close(fd);
}

}  // namespace

int main() {
  const gramble::testing::TempDir temp;  // removed with the files the benchmark leaves
  const std::filesystem::path dir = temp.Path();
  const std::filesystem::path path = dir / kMessageFileName;
  WriteMessageFile(path);
  const MessageSender sender{"BENCH SENDER", kBbs, "06-15-2026"};
  const ComposedMessage message{"SOMEBODY", kBbs, "HI", "A SHORT MESSAGE"};

  constexpr int kSaves = 2000;
  std::vector<double> saves;
  std::vector<double> floors;
  const std::string record = MessageTo("SOMEBODY", 0);
  for (int run = 0; run < kSaves; ++run) {
    FreeAgain(path);
    long long slot = 0;
    saves.push_back(Milliseconds([&] { slot = SaveMessage(dir, sender, message); }));
    if (slot != kFree) {
      std::fprintf(stderr, "the message went into record %lld\n", slot);
      return 1;
    }
    floors.push_back(Milliseconds([&] { OneRecordReadAndWrite(path, record); }));
  }

  constexpr int kListings = 21;
  std::vector<double> listings;
  std::vector<double> counts;
  for (int run = 0; run < kListings; ++run) {
    std::size_t found = 0;
    listings.push_back(Milliseconds([&] { found = MessagesFor(dir, kCaller, kBbs).size(); }));
    int counted = 0;
    counts.push_back(Milliseconds([&] { counted = CountWaitingMessages(dir, kCaller, kBbs); }));
    if (found != kCallersMessages || counted != kCallersMessages) {
      std::fprintf(stderr, "%zu messages listed, %d counted\n", found, counted);
      return 1;
    }
  }
  const double peak = PeakResidentMiB();

  std::string buffer(kRecords * kMessageRecordSize, '\0');
  std::vector<double> reads;
  for (int run = 0; run < kListings; ++run) {
    reads.push_back(Milliseconds([&] { ReadFileOnce(path, buffer); }));
  }

  const double save = Median(saves);
  const double floor = Median(floors);
  const double listing = Median(listings);
  const double count = Median(counts);
  const double read_once = Median(reads);
  std::printf(
      "SaveMessage into %lld records, record %lld free: %.4f ms median (one record's read and "
      "write: %.4f ms; %.2f times, target 2)\n",
      kRecords, kFree, save, floor, save / floor);
  std::printf(
      "MessagesFor: %.2f ms, CountWaitingMessages: %.2f ms median (one read of the file: "
      "%.2f ms; %.2f and %.2f times, target 2)\n",
      listing, count, read_once, listing / read_once, count / read_once);
  std::printf("peak RSS of the saves and listings: %.1f MiB (the file: %.1f MiB)\n", peak,
              static_cast<double>(kRecords * kMessageRecordSize) / (1024 * 1024));
  return 0;
}
