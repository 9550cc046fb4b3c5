/*
 * File and folder helpers used by every test. They create a temporary folder per test, write and
 * read whole files byte for byte, and locate files under the test data folder.
 */
#include "support/test_support.h"

#include "platform/paths.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace gelmira::test {

TempDir::TempDir() {
    // Throwing here stops the fixture from being built at all, rather than leaving later paths
    // pointing nowhere.
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

fs::path TempDir::path() const {
    return fromQString(dir_.path());
}

void writeFile(const fs::path& file, std::string_view bytes) {
    // A bare file name has no parent, and create_directories would fail on an empty path.
    if (file.has_parent_path())
        fs::create_directories(file.parent_path());
    // Binary mode keeps line endings exactly as given, and trunc replaces earlier content.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

void writeLines(const fs::path& file, const std::vector<std::string>& lines) {
    std::string bytes;
    // For {"a", "b"} this gives "a\r\nb\r\n". An empty vector writes an empty file.
    for (const auto& line : lines)
        bytes += line + "\r\n";
    writeFile(file, bytes);
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

fs::path testData(std::string_view name) {
    // GELMIRA_TEST_DATA must be defined when this file is compiled.
    return fs::path(GELMIRA_TEST_DATA) / std::string(name);
}

} // namespace gelmira::test
