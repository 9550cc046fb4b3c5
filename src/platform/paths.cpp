/*
 * Turns folder names from config.ini, and names taken from result data, into paths usable on this
 * platform, and converts paths to and from Qt strings. Backslashes become slashes before any other
 * test.
 */
#include "platform/paths.h"

#include <algorithm>

namespace gelmira {

namespace {

std::string withSlashes(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement that itself contains `from` is
    // not replaced again.
    for (size_t pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
    return text;
}

bool isControlCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

fs::path hostPath(std::string_view configured, const fs::path& uncRoot) {
#ifdef _WIN32
    (void)uncRoot;
    return fs::path(std::string(configured));
#else
    std::string path = withSlashes(configured);
    // A path of just "//" has no host and stays as written.
    if (path.size() > 2 && path[0] == '/' && path[1] == '/')
        return uncRoot / path.substr(2);
    return fs::path(path);
#endif
}

fs::path underHome(const fs::path& home, std::string_view configured) {
    std::string rest = withSlashes(configured);
    // Leading slashes are stripped because appending an absolute path would replace `home`
    // entirely.
    while (!rest.empty() && rest.front() == '/')
        rest.erase(rest.begin());
    return rest.empty() ? home : home / rest;
}

std::string safeFileName(std::string_view name) {
    // ".." is replaced first, then the separators. So "a/../b" becomes "a/_/b" and then "a___b",
    // and "..." leaves "_.".
    std::string out = replaceAll(std::string(name), "..", "_");
    for (char& c : out)
        if (c == '/' || c == '\\' || isControlCharacter(c))
            c = '_';
    // A lone "." would name the folder itself.
    if (out == ".")
        out = "_";
    return out;
}

bool namesAnotherFolder(std::string_view name) {
    return name == "." || name.find('/') != std::string_view::npos ||
           name.find('\\') != std::string_view::npos || name.find("..") != std::string_view::npos ||
           std::any_of(name.begin(), name.end(), isControlCharacter);
}

} // namespace gelmira

#include <QFile>
#include <QString>

namespace gelmira {

QString toQString(const fs::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

fs::path fromQString(const QString& path) {
#ifdef _WIN32
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

} // namespace gelmira
