/*
 * Moves text between file bytes and Unicode, and offers ASCII-only string helpers. Decoding tries
 * UTF-8 first and falls back to Windows-1252 through kCp1252High, which encodeWindows1252 searches
 * in reverse; toInt parses strictly and throws ConversionError.
 */
#include "platform/text.h"

#include "platform/errors.h"

#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cctype>

namespace gelmira {

namespace {

// Windows-1252 bytes 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Each byte yields one UTF-16 unit, so the reserve is exact; bytes outside 0x80–0x9F keep their
// value, e.g. 0xE9 becomes U+00E9.
QString decodeWindows1252(std::string_view bytes) {
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (unsigned char c : bytes) {
        if (c >= 0x80 && c <= 0x9F)
            out.append(QChar(kCp1252High[c - 0x80]));
        else
            out.append(QChar(static_cast<char16_t>(c)));
    }
    return out;
}

} // namespace

bool isValidUtf8(std::string_view bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoded text is discarded; only hasError() decides the answer.
    QString ignored = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    return !decoder.hasError();
}

QString decodeText(std::string_view bytes) {
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    return decodeWindows1252(bytes);
}

// Valid UTF-8 is returned as it is, with no trip through QString.
std::string decodeTextToUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes))
        return std::string(bytes);
    return decodeWindows1252(bytes).toStdString();
}

std::string encodeWindows1252(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (QChar ch : text) {
        char16_t u = ch.unicode();
        // ASCII and 0xA0–0xFF have the same values in both code pages; other characters are looked
        // up, and the table index gives the byte, e.g. index 0 gives 0x80.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        auto it = std::find(kCp1252High.begin(), kCp1252High.end(), u);
        // U+FFFD fills the table's holes, so it must not map back to one of them; it becomes '?'
        // like any character the code page lacks.
        if (u != 0xFFFD && it != kCp1252High.end())
            out.push_back(static_cast<char>(0x80 + (it - kCp1252High.begin())));
        else
            out.push_back('?');
    }
    return out;
}

int toInt(std::string_view text) {
    std::string t = trim(text);
    size_t i = 0;
    if (!t.empty() && (t[0] == '+' || t[0] == '-'))
        i = 1;
    // A lone sign or empty text fails here because i must lie below the size, e.g. "-" gives i = 1
    // and size 1.
    bool ok = i < t.size() && std::all_of(t.begin() + long(i), t.end(),
                                          [](unsigned char c) { return std::isdigit(c); });
    long long value = 0;
    if (ok) {
        try {
            // Values beyond long long throw and count as failure; the check below then limits the
            // result to 32 bits, so "3000000000" throws too.
            value = std::stoll(t);
        } catch (const std::exception&) {
            ok = false;
        }
    }
    if (!ok || value > INT32_MAX || value < INT32_MIN)
        throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
    return static_cast<int>(value);
}

bool containsText(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string toUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

int compareNoCase(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // ASCII only, without the C library's locale lookup: a big QC log's
        // tidying compares millions of characters.
        int ca = static_cast<unsigned char>(a[i]);
        int cb = static_cast<unsigned char>(b[i]);
        // Folding to lowercase puts '_' (0x5F) before every letter, e.g. "_x" sorts before "ax".
        ca += (ca >= 'A' && ca <= 'Z') ? 'a' - 'A' : 0;
        cb += (cb >= 'A' && cb <= 'Z') ? 'a' - 'A' : 0;
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter sorts first.
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::string trim(std::string_view text) {
    auto isBlank = [](unsigned char c) { return std::isspace(c) != 0; };
    size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    return std::string(text.substr(b, e - b));
}

std::string replaceAllNoCase(std::string_view text, std::string_view what, std::string_view with) {
    // An empty pattern would match at every position without advancing, so the text comes back
    // unchanged.
    if (what.empty())
        return std::string(text);
    const std::string upperText = toUpperAscii(text), upperWhat = toUpperAscii(what);
    std::string out;
    size_t pos = 0;
    // Upper-casing ASCII keeps every byte in place, so hits in the copy are positions in the
    // original; pos moves past each hit, so inserted text is never searched.
    for (size_t hit = upperText.find(upperWhat); hit != std::string::npos;
         hit = upperText.find(upperWhat, pos)) {
        out.append(text.substr(pos, hit - pos));
        out += with;
        pos = hit + what.size();
    }
    out.append(text.substr(pos));
    return out;
}

} // namespace gelmira
