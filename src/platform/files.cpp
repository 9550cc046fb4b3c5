#include "platform/files.h"

#include "platform/errors.h"
#include "platform/text.h"

#include <QSaveFile>
#include <algorithm>
#include <cctype>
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

std::vector<std::string> readLines(const fs::path& file) {
    return splitLines(readFileBytes(file));
}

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

bool matchesWildcard(std::string_view name, std::string_view pattern) {
    auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Listed with the file system's own names (bytes on Linux), so that a name that
// is not UTF-8 is still found and opened.
std::vector<fs::path> listFiles(const fs::path& dir, std::string_view pattern) {
    std::vector<fs::path> files;
    if (dir.empty())
        return files;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec)
        return files;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        std::error_code entryError;
        if (!it->exists(entryError) || it->is_directory(entryError) || entryError)
            continue;
        try {
            if (matchesWildcard(it->path().filename().string(), pattern))
                files.push_back(it->path());
        } catch (const std::exception&) {
            // A name this platform's narrow text cannot hold is no result file.
        }
    }
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        const std::string x = a.filename().string(), y = b.filename().string();
        const int order = compareNoCase(x, y);
        return order != 0 ? order < 0 : x < y;
    });
    return files;
}

fs::path findFileIgnoringCase(const fs::path& dir, std::string_view name) {
    if (dir.empty() || name.empty())
        return {};
    const fs::path exact = dir / std::string(name);
    if (fileExists(exact))
        return exact;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (compareNoCase(it->path().filename().string(), name) == 0 && fileExists(it->path()))
            return it->path();
    }
    return {};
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
