// A fresh directory per test, removed with everything in it afterwards, with the file helpers
// the node-file tests use.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/support/temp_dir.h"

namespace gramble::testing {

class TempDirectoryTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return temp_.Path(name); }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // The names in a directory, to show that nothing was left beside the file.
  static std::set<std::string> Names(const std::string& path) {
    std::set<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(path)) {
      names.insert(item.path().filename().string());
    }
    return names;
  }

  TempDir temp_;
  std::filesystem::path dir_ = temp_.Path();
};

}  // namespace gramble::testing
