#include "platform/files.h"

#include "platform/errors.h"

#include <QDir>
#include <QSaveFile>
#include <fstream>
#include <iterator>

namespace gelmira {

std::string readFileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw GelmiraError("Cannot open file " + file.string());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw GelmiraError("Cannot read file " + file.string());
    return bytes;
}

std::vector<std::string> splitLines(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    std::vector<std::string> lines;
    std::string current;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(current));
            current.clear();
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty())
        lines.push_back(std::move(current));
    return lines;
}

std::vector<std::string> readLines(const fs::path& file) { return splitLines(readFileBytes(file)); }

std::string joinLinesCrLf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

void writeFileAtomically(const fs::path& file, std::string_view bytes) {
    QSaveFile out(QString::fromStdString(file.string()));
    if (!out.open(QIODevice::WriteOnly))
        throw GelmiraError("Cannot write file " + file.string() + ": " +
                           out.errorString().toStdString());
    if (out.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !out.commit())
        throw GelmiraError("Cannot write file " + file.string() + ": " +
                           out.errorString().toStdString());
}

std::vector<fs::path> listFiles(const fs::path& dir, std::string_view pattern) {
    std::vector<fs::path> files;
    if (dir.empty())
        return files;
    QDir folder(QString::fromStdString(dir.string()));
    folder.setNameFilters({QString::fromUtf8(pattern.data(), qsizetype(pattern.size()))});
    folder.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    folder.setSorting(QDir::Name | QDir::IgnoreCase);
    for (const QString& name : folder.entryList())
        files.push_back(dir / name.toStdString());
    return files;
}

bool fileExists(const fs::path& file) {
    std::error_code ec;
    return fs::exists(file, ec) && !fs::is_directory(file, ec);
}

bool copyFileNoOverwrite(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (fs::exists(to, ec))
        return false;
    return fs::copy_file(from, to, fs::copy_options::none, ec) && !ec;
}

bool removeFileQuietly(const fs::path& file) {
    std::error_code ec;
    return fs::remove(file, ec);
}

} // namespace gelmira
