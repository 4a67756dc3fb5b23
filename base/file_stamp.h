// Which file a path or descriptor is, its size and its times, in one number: what a reader keeps
// to tell later whether a shared file has been written since it read it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gramble {

// 0 when the file cannot be looked at (missing, no permission); never 0 otherwise. Two writes
// within one tick of the file clock may leave the times alike; a size that changes always shows.
std::uint64_t FileStamp(int fd);
std::uint64_t FileStampAt(const std::string& path);

// A stamp with bytes mixed into it (FNV-1a), for a reader whose result depends on more than the
// file: 0 stays 0 (unknown), and no other stamp becomes 0.
std::uint64_t StampWith(std::uint64_t stamp, std::string_view bytes);

}  // namespace gramble
