/*
 * Splits a text into lines and turns each address into a local path, all or nothing: one line that
 * localPath() refuses makes the whole result nullopt.
 */
#include "kit/uri_list.h"

namespace kit {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX as its byte; a '%' not followed by two hex digits stays as it is.
std::string percentDecoded(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie within the text, so a '%' among the last two characters is copied
        // unchanged.
        const int high = text[i] == '%' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low >= 0) {
            bytes.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            bytes.push_back(text[i]);
        }
    }
    return bytes;
}

std::optional<std::string> localPath(std::string_view line) {
    for (std::string_view prefix : {"file://localhost/", "file:///", "file:/"}) {
        if (line.substr(0, prefix.size()) != prefix) continue;
        const std::string path = percentDecoded(line.substr(prefix.size() - 1));
        if (path.size() < 2 || path[1] == '/') return std::nullopt;  // "file://host/..." seen as "file:/"
        return path;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::string>> pathsOfUriList(std::string_view text) {
    std::vector<std::string> paths;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        std::optional<std::string> path = localPath(line);
        if (!path) return std::nullopt;
        paths.push_back(std::move(*path));
    }
    // A text of nothing but comments and empty lines is no list either.
    if (paths.empty()) return std::nullopt;
    return paths;
}

}  // namespace kit
