// makedict LIST OUTDIR: turns a word list, one word per line, into the door's dictionary.
// brimlow.dic holds the words upper-cased, sorted and without repeats, each in a 7-byte record
// padded with blanks and nothing between records; BRIMLOW.DIX holds 27 numbers, each on its own
// CR LF line: for A to Z the record (counted from 1) of the letter's first word, or the next
// letter's number when it has none, and last the record after the final word.
//
// Every word must be 3 to 7 letters A-Z once upper-cased; empty lines are skipped. A list
// with any other line is refused and no file is written. The pair is written to temporary
// files and renamed into place only when both are complete.

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kShortestWord = 3;
constexpr std::size_t kLongestWord = 7;
constexpr std::size_t kRecordBytes = 7;

bool IsWord(const std::string& word) {
  return word.size() >= kShortestWord && word.size() <= kLongestWord &&
         std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The words of the list, or false after saying which line is wrong.
bool ReadWords(const fs::path& list, std::vector<std::string>& words) {
  std::ifstream in(list, std::ios::binary);
  if (!in) {
    std::cerr << "makedict: cannot open " << list.string() << "\n";
    return false;
  }
  std::string line;
  for (long number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const std::string word = UpperCase(line);
    if (!IsWord(word)) {
      std::cerr << "makedict: " << list.string() << " line " << number << ": \"" << line
                << "\" is not a word of 3 to 7 letters A-Z\n";
      return false;
    }
    words.push_back(word);
  }
  if (in.bad()) {
    std::cerr << "makedict: cannot read " << list.string() << "\n";
    return false;
  }
  if (words.empty()) {
    std::cerr << "makedict: " << list.string() << " holds no words\n";
    return false;
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return true;
}

std::string DictionaryBytes(const std::vector<std::string>& words) {
  std::string bytes;
  bytes.reserve(words.size() * kRecordBytes);
  for (const std::string& word : words) {
    bytes += word;
    bytes.append(kRecordBytes - word.size(), ' ');
  }
  return bytes;
}

// Words are sorted, so a letter's first record is one more than the count of words before it.
std::string IndexText(const std::vector<std::string>& words) {
  std::string text;
  std::size_t before = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    while (before < words.size() && words[before][0] < letter) ++before;
    text += std::to_string(before + 1) + "\r\n";
  }
  text += std::to_string(words.size() + 1) + "\r\n";
  return text;
}

bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << "makedict: cannot write " << path.string() << "\n";
    return false;
  }
  return true;
}

bool WritePair(const fs::path& dir, const std::vector<std::string>& words) {
  const std::array<std::pair<fs::path, std::string>, 2> files = {{
      {dir / "brimlow.dic", DictionaryBytes(words)},
      {dir / "BRIMLOW.DIX", IndexText(words)},
  }};
  std::array<fs::path, 2> temporaries;
  bool written = true;
  for (std::size_t i = 0; i < files.size() && written; ++i) {
    temporaries[i] = files[i].first;
    temporaries[i] += ".makedict-tmp";
    written = WriteFile(temporaries[i], files[i].second);
  }
  std::error_code error;
  for (std::size_t i = 0; i < files.size() && written; ++i) {
    fs::rename(temporaries[i], files[i].first, error);
    if (error) {
      std::cerr << "makedict: cannot write " << files[i].first.string() << ": " << error.message()
                << "\n";
      written = false;
    }
  }
  for (const fs::path& temporary : temporaries) {
    if (!temporary.empty()) fs::remove(temporary, error);
  }
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: makedict WORDLIST OUTDIR\n";
    return 2;
  }
  const fs::path list = argv[1];
  const fs::path dir = argv[2];
  std::error_code error;
  if (!fs::is_directory(dir, error)) {
    std::cerr << "makedict: " << dir.string() << " is not a directory\n";
    return 1;
  }
  std::vector<std::string> words;
  if (!ReadWords(list, words) || !WritePair(dir, words)) return 1;
  std::cout << "makedict: " << words.size() << " words written to " << dir.string() << "\n";
  return 0;
}
