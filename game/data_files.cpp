#include "game/data_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "base/file_names.h"

namespace gramble {
namespace fs = std::filesystem;
namespace {

// Whatever stands at the name counts: a file of the wrong kind is reported by its reader.
bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

std::vector<fs::path> DataDirectories(const std::string& data_option, const fs::path& working_dir,
                                      const std::optional<fs::path>& installed) {
  if (!data_option.empty()) return {fs::path(data_option)};
  std::vector<fs::path> dirs{working_dir};
  std::error_code error;
  if (installed && !fs::equivalent(*installed, working_dir, error)) dirs.push_back(*installed);
  return dirs;
}

std::optional<fs::path> InstalledDataDirectory() {
  std::array<char, 4096> buffer{};
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return std::nullopt;
  const fs::path program(std::string(buffer.data(), static_cast<std::size_t>(length)));
  const fs::path share = program.parent_path().parent_path() / "share" / "gramble";
  std::error_code error;
  if (!fs::is_directory(share, error)) return std::nullopt;
  return share;
}

std::optional<fs::path> FindDataFile(const std::vector<fs::path>& dirs, std::string_view name) {
  for (const fs::path& dir : dirs) {
    const std::string found = FindFileAnyCase((dir / fs::path(name)).string());
    if (Exists(found)) return fs::path(found);
  }
  return std::nullopt;
}

std::string DataFileNotFoundText(std::string_view name, const std::vector<fs::path>& dirs) {
  std::string text = std::string(name) + " not found in ";
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    if (i > 0) text += i + 1 == dirs.size() ? " or " : ", ";
    text += dirs[i].string();
  }
  return text;
}

}  // namespace gramble
