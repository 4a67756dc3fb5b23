// Where the door finds the files it ships and only reads (the dictionary, its index, the
// instructions): the directory --data names, or else the working directory and then the
// share/gramble beside the installed program.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gramble {

// The directories to look in, in order. data_option is --data (empty: not given); installed
// is the installed share/gramble, when there is one.
std::vector<std::filesystem::path> DataDirectories(
    const std::string& data_option, const std::filesystem::path& working_dir,
    const std::optional<std::filesystem::path>& installed);
// <the program's directory>/../share/gramble, when it is a directory.
std::optional<std::filesystem::path> InstalledDataDirectory();
// The file of that name (in any letter case) in the first directory that has it.
std::optional<std::filesystem::path> FindDataFile(const std::vector<std::filesystem::path>& dirs,
                                                  std::string_view name);
// "brimlow.dic not found in /a or /b", for the sysop.
std::string DataFileNotFoundText(std::string_view name,
                                 const std::vector<std::filesystem::path>& dirs);

}  // namespace gramble
