/*
 * Gives tests a scratch folder that lasts as long as its TempDir object, and helpers that move
 * whole files in and out as unchanged bytes. TempDir::write goes through writeFile and returns the
 * full path, ready to pass on.
 */
#include "support/files.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace trevask::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "trevask-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern holds the real folder name only after this
    // call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken away write permission on the folder, which would block the removal of
    // its entries; only the top folder is restored.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(std::string_view name, std::string_view content) const {
    const std::string target = file(name);
    writeFile(target, content);
    return target;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

// Bytes this process has read through read system calls so far (the kernel's count).
std::uint64_t bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    // Reads label and number pairs, such as "rchar: 4096", and ends at the first that does not
    // parse.
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

}  // namespace trevask::testing
