// The telnet decoder: data through every kind of command, in one read or cut anywhere, and the
// escaping of the door's output.
#include "doorkit/serial/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gramble::serial {
namespace {

using namespace std::string_literals;

TEST(TelnetDecoder, KeepsTheDataAndDropsEveryCommand) {
  const std::string sub(TelnetDecoder::kMaxSubnegotiation, 'x');
  const struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::string data;
  } cases[] = {
      {"plain text", {"hello"}, "hello"},
      {"IAC IAC is 255",
       {"a\xff\xff"
        "b"},
       "a\xff"
       "b"},
      {"option commands",
       {"a\xff\xfb\x01\xff\xfc\x03\xff\xfd\x18\xff\xfe\x1f"
        "b"},
       "ab"},
      {"an option that is 255",
       {"a\xff\xfd\xff"
        "b"},
       "ab"},
      {"two-byte commands",
       {"a\xff\xf1\xff\xf6\xff\xf9\xff\xf0\xff\xf4"
        "b"},
       "ab"},
      {"subnegotiation",
       {"a\xff\xfa\x18\x00xterm\xff\xf0"
        "b"s},
       "ab"},
      {"IAC IAC and IAC SB inside a subnegotiation",
       {"\xff\xfa\x18\xff\xffz\xff\xfa"
        "q\xff\xf0ok"},
       "ok"},
      {"CR NUL and CR LF are one CR", {"a\r\0b\r\nc"s}, "a\rb\rc"},
      {"a lone CR, a lone LF, CR CR LF", {"a\rb\nc\r\r\n"}, "a\rb\nc\r\r"},
      {"CR LF with a command between", {"\r\xff\xf1\n"}, "\r"},
      {"255 then LF is no ENTER", {"\r\xff\xff\n"}, "\r\xff\n"},
      {"a lone IAC at the end of a read",
       {"a\xff",
        "\xfb\x01"
        "b"},
       "ab"},
      {"IAC IAC cut", {"a\xff", "\xff"}, "a\xff"},
      {"an option cut from its command",
       {"\xff\xfd",
        "\x01"
        "b"},
       "b"},
      {"CR LF cut", {"\r", "\n", "x"}, "\rx"},
      {"a subnegotiation over three reads",
       {"\xff\xfa\x1f", "\x00\x50\x00\x19\xff"s, "\xf0x"},
       "x"},
      {"a subnegotiation as long as allowed",
       {"\xff\xfa" + sub +
        "\xff\xf0"
        "ok"},
       "ok"},
      // What follows the longest subnegotiation allowed is data: the peer cannot hold input.
      {"an unterminated subnegotiation", {"\xff\xfa" + sub + "ok"}, "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TelnetDecoder decoder;
    std::string data;
    for (const std::string& read : c.reads) decoder.Decode(read, data);
    EXPECT_EQ(data, c.data);
  }
}

TEST(TelnetDecoder, AMegabyteOfCommandsGivesOnlyTheData) {
  std::string flood;
  while (flood.size() < (1u << 20)) flood += "\xff\xfb\x01\xff\xf1\xff\xfa\x18\x01\xff\xf0";
  TelnetDecoder decoder;
  std::string data;
  // Cut at every size of read, so that every command is split somewhere.
  for (std::size_t at = 0, step = 1; at < flood.size(); at += step, step = step % 13 + 1) {
    decoder.Decode(std::string_view(flood).substr(at, step), data);
  }
  decoder.Decode("x", data);
  EXPECT_EQ(data, "x");
}

TEST(TelnetEscape, DoublesEvery255) {
  EXPECT_EQ(TelnetEscape(""), "");
  EXPECT_EQ(TelnetEscape("plain\r\n"), "plain\r\n");
  EXPECT_EQ(TelnetEscape("a\xff"
                         "b\xff\xff"),
            "a\xff\xff"
            "b\xff\xff\xff\xff");
}

}  // namespace
}  // namespace gramble::serial
