// Texts from the league's files (code page 437 bytes, some from other BBSes) as the formats
// outside the door take them: UTF-8 for the web page and the feed, escaped so that no text can
// become markup; only printable characters in every case.
#pragma once

#include <string>
#include <string_view>

namespace league {

// The printable characters of a code page 437 text (32-126 and 128-254) as UTF-8; every other
// byte is dropped.
std::string Utf8OfCp437(std::string_view text);
// The same, with &, <, >, " and ' as character references: safe in an element and in an
// attribute's quoted value.
std::string HtmlText(std::string_view text);
// The same as a JSON string, quotes included.
std::string JsonString(std::string_view text);

}  // namespace league
