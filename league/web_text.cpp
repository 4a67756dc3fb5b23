#include "league/web_text.h"

#include "base/cp437.h"

namespace league {
namespace {

// Each printable character in order: an ASCII one as itself (which may need escaping), a code
// page 437 one of 128-254 as its UTF-8. Control bytes and 255 (a blank on the PC) are left out.
template <typename Ascii, typename High>
void ForEachPrintable(std::string_view text, Ascii ascii, High high) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte <= 126) {
      ascii(c);
    } else if (byte >= 128 && byte <= 254) {
      high(gramble::Cp437ToUtf8(byte));
    }
  }
}

}  // namespace

std::string Utf8OfCp437(std::string_view text) {
  std::string out;
  ForEachPrintable(
      text, [&](char c) { out.push_back(c); }, [&](std::string_view utf8) { out += utf8; });
  return out;
}

std::string HtmlText(std::string_view text) {
  std::string out;
  ForEachPrintable(
      text,
      [&](char c) {
        switch (c) {
          case '&':
            out += "&amp;";
            break;
          case '<':
            out += "&lt;";
            break;
          case '>':
            out += "&gt;";
            break;
          case '"':
            out += "&quot;";
            break;
          case '\'':
            out += "&#39;";
            break;
          default:
            out.push_back(c);
        }
      },
      [&](std::string_view utf8) { out += utf8; });
  return out;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  ForEachPrintable(
      text,
      [&](char c) {
        switch (c) {
          case '"':
            out += "\\\"";
            break;
          case '\\':
            out += "\\\\";
            break;
          // So that the feed may be inlined in a page's script element as it is.
          case '<':
            out += "\\u003c";
            break;
          case '>':
            out += "\\u003e";
            break;
          case '&':
            out += "\\u0026";
            break;
          default:
            out.push_back(c);
        }
      },
      [&](std::string_view utf8) { out += utf8; });
  return out + "\"";
}

}  // namespace league
