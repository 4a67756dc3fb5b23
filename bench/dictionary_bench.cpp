// Times dictionary lookups against lookups of the same words in an in-memory hash set, on a
// mix of the dictionary's own words and near misses. The dictionary is read once, as the door
// reads it at start-up (its records sorted at the first lookup). Goal: a lookup within 10 times
// the hash set's. Run by hand:
//   dictionary_bench [DATA_DIRECTORY]   (default: the repository's data/)

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "game/dictionary.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLookups = 1000000;

// Nanoseconds per call of lookup over the words, and how many were found.
template <typename Lookup>
double NanosecondsEach(const std::vector<std::string>& words, Lookup lookup, int& found) {
  found = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kLookups; ++i) found += lookup(words[i % words.size()]) ? 1 : 0;
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / kLookups;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path data =
      argc > 1 ? fs::path(argv[1]) : fs::path(__FILE__).parent_path().parent_path() / "data";
  try {
    const auto load_start = std::chrono::steady_clock::now();
    const gramble::Dictionary dictionary =
        gramble::LoadDictionary(gramble::FindReadOnlyFile(data, gramble::kDictionaryName));
    const gramble::DictionaryIndex index = gramble::LoadDictionaryIndex(
        gramble::FindReadOnlyFile(data, gramble::kDictionaryIndexName));
    const std::chrono::duration<double, std::milli> load_ms =
        std::chrono::steady_clock::now() - load_start;

    const std::string& bytes = dictionary.Bytes();
    const std::size_t records = bytes.size() / gramble::kDictionaryRecordBytes;
    if (records == 0) {
      std::fprintf(stderr, "dictionary_bench: the dictionary holds no words\n");
      return 1;
    }
    // Words spread over the whole file, and each one again with its last letter changed, which
    // is mostly not a word.
    std::unordered_set<std::string> hashed;
    std::vector<std::string> words;
    for (std::size_t r = 0; r < records; ++r) {
      std::string word =
          bytes.substr(r * gramble::kDictionaryRecordBytes, gramble::kDictionaryRecordBytes);
      word.erase(word.find_last_not_of(' ') + 1);
      hashed.insert(word);
      if (r % (records / 500 + 1) != 0) continue;
      words.push_back(word);
      word.back() = word.back() == 'Q' ? 'X' : 'Q';
      words.push_back(word);
    }

    int found_in_dictionary = 0;
    int found_in_set = 0;
    const double dictionary_ns = NanosecondsEach(
        words, [&](const std::string& w) { return gramble::LookUpWord(index, dictionary, w); },
        found_in_dictionary);
    const double set_ns = NanosecondsEach(
        words, [&](const std::string& w) { return hashed.count(w) != 0; }, found_in_set);
    std::printf("dictionary read in %.1f ms (%zu records)\n", load_ms.count(), records);
    std::printf("lookup %.0f ns, hash set %.0f ns: %.1f times (goal: at most 10)%s\n",
                dictionary_ns, set_ns, dictionary_ns / set_ns,
                found_in_dictionary == found_in_set ? "" : "  FOUND DIFFERENT WORDS");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "dictionary_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
