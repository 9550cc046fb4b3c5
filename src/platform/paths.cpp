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
    if (path.size() > 2 && path[0] == '/' && path[1] == '/')
        return uncRoot / path.substr(2);
    return fs::path(path);
#endif
}

fs::path underHome(const fs::path& home, std::string_view configured) {
    std::string rest = withSlashes(configured);
    while (!rest.empty() && rest.front() == '/')
        rest.erase(rest.begin());
    return rest.empty() ? home : home / rest;
}

std::string safeFileName(std::string_view name) {
    std::string out = replaceAll(std::string(name), "..", "_");
    for (char& c : out)
        if (c == '/' || c == '\\' || isControlCharacter(c))
            c = '_';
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

#include <QString>

namespace gelmira {

#ifdef _WIN32

QString toQString(const fs::path& path) {
    return QString::fromStdWString(path.native());
}

fs::path fromQString(const QString& path) {
    return fs::path(path.toStdWString());
}

#else

namespace {

// A byte that is not part of valid UTF-8 travels as the lone surrogate
// U+DC00 + byte, which no decoded text holds, so the way back finds it again.
constexpr char16_t kEscapedByte = 0xDC00;

// Length of the valid UTF-8 sequence at the start of `bytes`, 0 when there is none.
size_t utf8SequenceLength(std::string_view bytes) {
    const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((at(i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (at(i) & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF)
        return 0;
    return length;
}

} // namespace

QString toQString(const fs::path& path) {
    const std::string_view bytes = path.native();
    QString out;
    out.reserve(qsizetype(bytes.size()));
    size_t start = 0, i = 0;
    while (i < bytes.size()) {
        const size_t length = utf8SequenceLength(bytes.substr(i));
        if (length > 0) {
            i += length;
            continue;
        }
        out += QString::fromUtf8(bytes.data() + start, qsizetype(i - start));
        out += QChar(char16_t(kEscapedByte + static_cast<unsigned char>(bytes[i])));
        start = ++i;
    }
    out += QString::fromUtf8(bytes.data() + start, qsizetype(i - start));
    return out;
}

fs::path fromQString(const QString& path) {
    std::string out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path[i].unicode();
        const bool escaped = c >= kEscapedByte + 0x80 && c <= kEscapedByte + 0xFF &&
                             (i == 0 || !path[i - 1].isHighSurrogate());
        if (!escaped)
            continue;
        out += QStringView(path).mid(start, i - start).toUtf8().toStdString();
        out += char(c - kEscapedByte);
        start = i + 1;
    }
    out += QStringView(path).mid(start).toUtf8().toStdString();
    return fs::path(out);
}

#endif

} // namespace gelmira
