// The league's page in a real browser and in the tools a sysop's machine has: Debian's chromium
// (headless) opens index.html of a three-BBS league with every address outside the machine
// unreachable, and the test reads the browser's own DOM back: every player in rank order with
// BBS and location, the chart's five named lines, the name with markup as text, and no request
// the page made (chromium's net log). Screenshots at a phone's and a desktop's width go to
// league-web-output/ in the test's folder. tidy validates the page; the feed is checked against
// the schema in docs/league-feed.md. Each skips, saying why, when its tool is not there.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "league/league_pages.h"
#include "tests/league/web_fixture.h"

namespace league::testing {
namespace {

using gramble::testing::TempDir;
namespace fs = std::filesystem;

constexpr char kChromium[] = "/usr/bin/chromium";
constexpr char kTidy[] = "/usr/bin/tidy";
constexpr char kPython[] = "/usr/bin/python3";

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a shell command (under a time-out of its own), its standard output into out; the exit
// status.
int RunTool(const std::string& command, std::string* out = nullptr) {
  FILE* pipe = popen(("timeout 120 " + command).c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char buffer[4096];
  while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  const int status = pclose(pipe);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A loopback port nothing listens on: bound, then closed.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  close(fd);
  return ntohs(a.sin_port);
}

std::string Decoded(std::string text) {
  text = std::regex_replace(text, std::regex("<[^>]*>"), "");
  for (const auto& [entity, c] : {std::pair{"&lt;", "<"},
                                  {"&gt;", ">"},
                                  {"&quot;", "\""},
                                  {"&#39;", "'"},
                                  {"&nbsp;", " "},
                                  {"&amp;", "&"}}) {
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;)
      text.replace(at, std::string(entity).size(), c);
  }
  return text;
}

// The cells of every row of the body of the first table after marker, as text.
std::vector<std::vector<std::string>> BodyRows(const std::string& html, const std::string& marker) {
  std::vector<std::vector<std::string>> rows;
  const auto at = html.find(marker);
  if (at == std::string::npos) return rows;
  const auto body = html.find("<tbody>", at);
  const auto end = html.find("</tbody>", body);
  const std::string part = html.substr(body, end - body);
  const std::regex row("<tr>([\\s\\S]*?)</tr>"), cell("<t[hd][^>]*>([\\s\\S]*?)</t[hd]>");
  for (std::sregex_iterator r(part.begin(), part.end(), row), e; r != e; ++r) {
    const std::string cells = (*r)[1];
    std::vector<std::string> texts;
    for (std::sregex_iterator c(cells.begin(), cells.end(), cell); c != e; ++c)
      texts.push_back(Decoded((*c)[1]));
    rows.push_back(texts);
  }
  return rows;
}

class LeaguePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view = MakeLeagueView(FixtureSources(dir.Path()));
    page = dir.Path("index.html");
    std::ofstream(page, std::ios::binary) << IndexPage(view);
  }

  // The browser's DOM of the page, with every request it made into the net log.
  std::string Chromium(const std::string& extra, const std::string& net_log) {
    const std::string command =
        std::string(kChromium) +
        " --headless --no-sandbox --disable-gpu --no-first-run --hide-scrollbars"
        " --disable-background-networking --disable-component-update --disable-sync"
        " --user-data-dir=" +
        dir.Path("profile") + " --proxy-server=http://127.0.0.1:" + std::to_string(ClosedPort()) +
        " --host-resolver-rules='MAP * ~NOTFOUND'" + " --log-net-log=" + net_log + " " + extra +
        " file://" + page + " 2>" + dir.Path("chromium.err");
    std::string out;
    last_status = RunTool(command, &out);
    return out;
  }

  void SkipWithoutChromium() {
    if (access(kChromium, X_OK) != 0) GTEST_SKIP() << "chromium is not installed";
    std::string version;
    if (RunTool(std::string(kChromium) + " --version 2>&1", &version) != 0)
      GTEST_SKIP() << "chromium does not start: " << version;
  }

  TempDir dir;
  LeagueView view;
  std::string page;
  int last_status = 0;
};

// Every request a page made in a net log: chromium marks its own with "not an origin".
std::vector<std::string> PageRequests(const std::string& net_log) {
  const std::string log = Slurp(net_log);
  std::vector<std::string> requests;
  const std::string initiator = "\"initiator\":\"", url = "\"url\":\"";
  for (auto at = log.find(initiator); at != std::string::npos;) {
    const auto value = at + initiator.size();
    const std::string who = log.substr(value, log.find('"', value) - value);
    const auto next = log.find(initiator, value);
    const auto u = log.find(url, value);
    if (who != "not an origin" && u < next) {
      const auto from = u + url.size();
      requests.push_back(log.substr(from, log.find('"', from) - from));
    }
    at = next;
  }
  return requests;
}

TEST_F(LeaguePageTest, AHeadlessBrowserShowsEveryPlayerInRankOrderAndTheRaceOfFive) {
  SkipWithoutChromium();
  if (IsSkipped()) return;
  const std::string dom = Chromium("--dump-dom", dir.Path("net.json"));
  if (last_status != 0 || dom.find("</html>") == std::string::npos)
    GTEST_SKIP() << "chromium cannot start here (status " << last_status
                 << "): " << Slurp(dir.Path("chromium.err")).substr(0, 400);

  // The league's table: rank, player, BBS (with the location a phone's width shows in it),
  // location, score, last play.
  const std::vector<std::vector<std::string>> all = BodyRows(dom, "id=\"all\"");
  ASSERT_EQ(all.size(), view.entries.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const ViewEntry& e = view.entries[i];
    SCOPED_TRACE(e.player);
    ASSERT_EQ(all[i].size(), 6u);
    EXPECT_EQ(all[i][0], std::to_string(i + 1));
    EXPECT_EQ(all[i][1], e.player);
    EXPECT_EQ(all[i][2], e.bbs + ", " + e.location);
    EXPECT_EQ(all[i][3], e.location);
    EXPECT_EQ(all[i][4], std::to_string(e.score));
  }
  EXPECT_EQ(all[1][1], "BOB");  // the tie as the door ranks it
  EXPECT_EQ(all[4][1], "<script>alert(1)</script>");
  EXPECT_EQ(BodyRows(dom, "id=\"top\"").size(), 7u);
  // Each BBS's own table, under a caption naming it and its last exchange.
  const std::vector<std::vector<std::string>> node_a = BodyRows(dom, "<caption>NODE A (CA)");
  ASSERT_EQ(node_a.size(), 3u);
  EXPECT_EQ(node_a[1][0] + " " + node_a[1][1], "3 CAROL");
  EXPECT_NE(dom.find("NODE B (TX), last exchange: <time datetime=\"2026-06-09T23:00:00\">"),
            std::string::npos);

  // The chart: five lines, each named, and its text alternative naming all five.
  const std::regex line(
      "<g class=\"leader\"[^>]*>\\s*<title>([^<]*)</title>\\s*<polyline[^>]*"
      "points=\"([^\"]+)\"");
  std::vector<std::string> named;
  for (std::sregex_iterator r(dom.begin(), dom.end(), line), e; r != e; ++r)
    named.push_back(Decoded((*r)[1]));
  EXPECT_EQ(named,
            (std::vector<std::string>{"ALICE (NODE A)", "BOB (NODE B)", "CAROL (NODE A)",
                                      "HANNA (HUB BBS)", "<script>alert(1)</script> (NODE B)"}));
  std::smatch desc;
  ASSERT_TRUE(std::regex_search(dom, desc, std::regex("<desc>([^<]*)</desc>")));
  for (const std::string& n : named) EXPECT_NE(Decoded(desc[1]).find(n), std::string::npos) << n;
  EXPECT_NE(dom.find(">Day of June 2026</text>"), std::string::npos);
  EXPECT_NE(dom.find(">Score</text>"), std::string::npos);

  // The name with markup made no element; nothing in the page asks the network for anything.
  EXPECT_EQ(dom.find("<script"), std::string::npos);
  EXPECT_EQ(dom.find("<link"), std::string::npos);
  EXPECT_EQ(dom.find(" src="), std::string::npos);
  EXPECT_EQ(dom.find("url("), std::string::npos);
  EXPECT_EQ(PageRequests(dir.Path("net.json")), std::vector<std::string>{});
}

TEST_F(LeaguePageTest, TheNetLogCatchesAPageThatReachesOut) {
  SkipWithoutChromium();
  if (IsSkipped()) return;
  std::ofstream(page, std::ios::binary)
      << "<!DOCTYPE html><html><body><img src=\"http://example.com/x.png\"></body></html>";
  const std::string dom = Chromium("--dump-dom", dir.Path("net.json"));
  if (last_status != 0) GTEST_SKIP() << "chromium cannot start here";
  EXPECT_EQ(PageRequests(dir.Path("net.json")),
            std::vector<std::string>{"http://example.com/x.png"});
}

TEST_F(LeaguePageTest, ScreenshotsAtAPhonesAndADesktopsWidth) {
  SkipWithoutChromium();
  if (IsSkipped()) return;
  const std::string out = fs::absolute("league-web-output");
  fs::create_directories(out);
  fs::copy_file(page, out + "/index.html", fs::copy_options::overwrite_existing);
  for (const auto& [name, size] : {std::pair{"phone", "390,2400"}, {"desktop", "1280,2400"}}) {
    SCOPED_TRACE(name);
    const std::string shot = out + "/" + name + ".png";
    fs::remove(shot);
    Chromium(std::string("--window-size=") + size + " --screenshot=" + shot,
             dir.Path(std::string(name) + "-net.json"));
    if (last_status != 0) GTEST_SKIP() << "chromium cannot start here";
    const std::string png = Slurp(shot);
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    const auto be32 = [&](std::size_t at) {
      return (static_cast<unsigned char>(png[at]) << 24) |
             (static_cast<unsigned char>(png[at + 1]) << 16) |
             (static_cast<unsigned char>(png[at + 2]) << 8) |
             static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(be32(16), std::string(name) == "phone" ? 390u : 1280u);
    std::printf("screenshot: %s\n", shot.c_str());
  }
}

TEST_F(LeaguePageTest, TidyFindsNothingWrongWithThePageFullOrEmpty) {
  if (access(kTidy, X_OK) != 0) GTEST_SKIP() << "tidy is not installed";
  TempDir empty_dir;
  const std::string empty = dir.Path("empty.html");
  std::ofstream(empty, std::ios::binary)
      << IndexPage(MakeLeagueView(FixtureSources(empty_dir.Path(), {})));
  for (const std::string& file : {page, empty}) {
    SCOPED_TRACE(file);
    std::string report;
    // 0: neither errors nor warnings.
    EXPECT_EQ(RunTool(std::string(kTidy) + " -q -e " + file + " 2>&1", &report), 0) << report;
  }
}

TEST_F(LeaguePageTest, TheFeedFollowsItsDocumentedSchema) {
  if (access(kPython, X_OK) != 0 || RunTool(std::string(kPython) + " -c 'import jsonschema'") != 0)
    GTEST_SKIP() << "python3-jsonschema is not installed";
  const std::string doc = Slurp(std::string(GRAMBLE_SOURCE_DIR) + "/docs/league-feed.md");
  const auto from = doc.find("```json\n");
  ASSERT_NE(from, std::string::npos) << "docs/league-feed.md holds no schema";
  const auto to = doc.find("\n```", from + 8);
  std::ofstream(dir.Path("schema.json")) << doc.substr(from + 8, to - from - 8);
  const std::string feed = StandingsFeed(view);
  TempDir empty_dir;
  ViewSources none = FixtureSources(empty_dir.Path(), {});
  none.month = 0;
  none.winners.clear();
  none.bbses[0].last_exchange = {};
  none.standings.header.PriorWinnerName = "No Prior Month High Score";
  const std::string bad = std::regex_replace(feed, std::regex("\"rank\": 1,"), "\"rank\": 0,");
  const struct {
    const char* name;
    std::string feed;
    int status;
  } cases[] = {{"three BBSes", feed, 0},
               {"nothing yet", StandingsFeed(MakeLeagueView(none)), 0},
               {"a rank of 0", bad, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir.Path("feed.json"), std::ios::binary) << c.feed;
    std::string report;
    EXPECT_EQ(RunTool(std::string(kPython) +
                          " -c 'import json, sys, jsonschema; jsonschema.Draft202012Validator("
                          "json.load(open(sys.argv[1]))).validate(json.load(open(sys.argv[2])))' " +
                          dir.Path("schema.json") + " " + dir.Path("feed.json") + " 2>&1",
                      &report),
              c.status)
        << report;
  }
}

}  // namespace
}  // namespace league::testing
