// Times 100,000 dictionary lookups, each opening the file and reading its letter's section, on
// a mix of the dictionary's own words and near misses. Run by hand:
//   dictionary_bench [DATA_DIRECTORY]   (default: the repository's data/)

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/dictionary.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  constexpr int kLookups = 100000;
  const fs::path data =
      argc > 1 ? fs::path(argv[1]) : fs::path(__FILE__).parent_path().parent_path() / "data";
  try {
    const fs::path dictionary = gramble::FindReadOnlyFile(data, gramble::kDictionaryName);
    const gramble::DictionaryIndex index = gramble::LoadDictionaryIndex(
        gramble::FindReadOnlyFile(data, gramble::kDictionaryIndexName));

    std::ifstream in(dictionary, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t records = bytes.size() / gramble::kDictionaryRecordBytes;
    if (records == 0) {
      std::fprintf(stderr, "dictionary_bench: %s holds no words\n", dictionary.c_str());
      return 1;
    }
    // Words spread over the whole file, and each one again with its last letter changed, which
    // is mostly not a word and makes the lookup search its whole section.
    std::vector<std::string> words;
    for (std::size_t r = 0; r < records; r += records / 500 + 1) {
      std::string word =
          bytes.substr(r * gramble::kDictionaryRecordBytes, gramble::kDictionaryRecordBytes);
      word.erase(word.find_last_not_of(' ') + 1);
      words.push_back(word);
      word.back() = word.back() == 'Q' ? 'X' : 'Q';
      words.push_back(word);
    }

    int found = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLookups; ++i) {
      found += gramble::LookUpWord(index, dictionary, words[i % words.size()]) ? 1 : 0;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%d lookups in %.2f s (%d found)\n", kLookups, elapsed.count(), found);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "dictionary_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
