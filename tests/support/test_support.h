#pragma once

#include <QTemporaryDir>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace gelmira::test {

namespace fs = std::filesystem;

// A fresh folder per test, removed at the end.
class TempDir {
public:
    TempDir();
    fs::path path() const;
    fs::path operator/(std::string_view name) const { return path() / std::string(name); }

private:
    QTemporaryDir dir_;
};

// Writes bytes exactly as given (creating parent folders).
void writeFile(const fs::path& file, std::string_view bytes);
// Joins the lines with CR LF, each line ended.
void writeLines(const fs::path& file, const std::vector<std::string>& lines);
std::string readFile(const fs::path& file);
fs::path testData(std::string_view name); // tests/data/<name>

} // namespace gelmira::test
