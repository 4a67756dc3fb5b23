// The watch socket's names and the lines both ends exchange.
#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/console/watch_protocol.h"

namespace gramble {
namespace {

constexpr std::string_view kPrefix = "GRAMBLE.N";
constexpr std::string_view kSuffix = ".sock";

std::optional<int> WholeNumber(std::string_view text) {
  int n = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, n);
  if (text.empty() || error != std::errc() || at != end || n < 0) return std::nullopt;
  return n;
}

// A field keeps no tab or line end of its own: control bytes become blanks.
std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (static_cast<unsigned char>(ch) < 32 || ch == 127) ch = ' ';
  }
  return out;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const auto tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

}  // namespace

std::string WatchSocketName(int node) {
  return std::string(kPrefix) + std::to_string(node) + std::string(kSuffix);
}

std::optional<int> NodeOfWatchSocket(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  name.remove_suffix(kSuffix.size());
  // One spelling per node, so that a node is never listed twice.
  if (name.size() > 1 && name[0] == '0') return std::nullopt;
  return WholeNumber(name);
}

// "NODE", then node, watched (0 or 1), minutes left, since, caller.
std::string NodeSummaryLine(const NodeSummary& summary) {
  return "NODE\t" + std::to_string(summary.Node) + "\t" + (summary.Watched ? "1" : "0") + "\t" +
         std::to_string(summary.MinutesLeft) + "\t" + Printable(summary.Since) + "\t" +
         Printable(summary.Caller);
}

std::optional<NodeSummary> ParseNodeSummary(std::string_view line) {
  const std::vector<std::string_view> fields = Fields(line);
  if (fields.size() != 6 || fields[0] != "NODE") return std::nullopt;
  const auto node = WholeNumber(fields[1]);
  const auto minutes = WholeNumber(fields[3]);
  if (!node || !minutes || (fields[2] != "0" && fields[2] != "1")) return std::nullopt;
  return NodeSummary{.Node = *node,
                     .Caller = std::string(fields[5]),
                     .MinutesLeft = *minutes,
                     .Since = std::string(fields[4]),
                     .Watched = fields[2] == "1"};
}

std::string WatchRequestLine(const WatchRequest& request) {
  std::string line(request.Utf8 ? kWatchAttachUtf8 : kWatchAttachAscii);
  if (request.Rows > 0) line += " " + std::to_string(request.Rows);
  return line;
}

std::optional<WatchRequest> ParseWatchRequest(std::string_view line) {
  WatchRequest request;
  for (const std::string_view attach : {kWatchAttachUtf8, kWatchAttachAscii}) {
    if (!line.starts_with(attach)) continue;
    request.Utf8 = attach == kWatchAttachUtf8;
    const std::string_view rest = line.substr(attach.size());
    if (rest.empty()) return request;
    // A height no terminal has is a request of something else.
    const auto rows = rest.starts_with(' ') ? WholeNumber(rest.substr(1)) : std::nullopt;
    if (!rows || *rows < 1 || *rows > 1000) return std::nullopt;
    request.Rows = *rows;
    return request;
  }
  return std::nullopt;
}

bool WatcherAllowed(uid_t peer, uid_t door) { return peer == door || peer == 0; }

}  // namespace gramble
