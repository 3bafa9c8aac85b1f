// Dropped files: file managers hand them over as a list of file:// addresses.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// The local paths of a list of addresses, one a line (CR LF or LF; empty lines and
// lines starting with '#' skipped), each "file:///path", "file://localhost/path" or
// "file:/path" with %XX escapes decoded. nullopt when any line is something else (a
// pasted text, a file on another host): such a text is typed as it is.
std::optional<std::vector<std::string>> pathsOfUriList(std::string_view text);

}  // namespace kit
