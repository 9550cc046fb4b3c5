/*
 * Turns positive antibody screens in the result files of dest into XML documents and moves every
 * result file on to dest2. For each *.tra file, exportAntibodyScreens reads the template, and
 * findPositiveScreen locates the screen line. trimAroundScreenLine cuts the file down,
 * qualifyingLayout checks the remaining lines and takeValues picks out the fields. The values are
 * converted to the template's encoding, escaped and written into the template lines, and the lines
 * are encoded the way the template was read. The result file leaves dest only after its copy is
 * kept in dest2.
 */
#include "export/screen_export.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/kept_copy.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace gelmira {

namespace {

// An index past the end reads as an empty line, so a short file fails the prefix checks instead of
// indexing out of range.
const std::string& lineAt(const std::vector<std::string>& lines, size_t index) {
    static const std::string empty;
    return index < lines.size() ? lines[index] : empty;
}

// Part `number` (1-based) of `text` split at `separator`; "" when there is none.
std::string part(std::string_view text, char separator, size_t number) {
    // For example, part("a|b|c", '|', 2) gives "b" and number 4 gives "". A number of 0 behaves
    // like 1 because the loop does not run.
    size_t start = 0;
    for (size_t n = 1; n < number; ++n) {
        size_t next = text.find(separator, start);
        if (next == std::string_view::npos)
            return {};
        start = next + 1;
    }
    size_t end = text.find(separator, start);
    // The last part runs to the end of the text.
    return std::string(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
}

std::string field(std::string_view record, size_t number) {
    return part(record, '|', number);
}

std::string component(std::string_view fieldText, size_t number) {
    return part(fieldText, '^', number);
}

// The text of a field from the start of component `number` on.
std::string fromComponent(std::string_view fieldText, size_t number) {
    // Unlike component, this keeps the later carets: fromComponent("a^b^c", 2) gives "b^c".
    size_t start = 0;
    for (size_t n = 1; n < number; ++n) {
        size_t next = fieldText.find('^', start);
        if (next == std::string_view::npos)
            return {};
        start = next + 1;
    }
    return std::string(fieldText.substr(start));
}

std::string firstChars(std::string_view text, size_t count) {
    return std::string(text.substr(0, count));
}

// Only the five XML special characters are replaced; every other byte, non-ASCII included, is
// copied unchanged.
std::string xmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Only the first eight lines are checked, each against the prefix at its position; lines after the
// eighth are not examined.
bool qualifyingLayout(const std::vector<std::string>& lines) {
    static const char* const starts[] = {"H|", "P|", "O|", "R|", "M|1", "M|2", "M|3", "L||"};
    for (size_t i = 0; i < 8; ++i)
        if (!startsWith(lineAt(lines, i), starts[i]))
            return false;
    return true;
}

// This relies on qualifyingLayout having passed, so indexes 1 to 6 exist: P at 1, O at 2, and M|1
// to M|3 at 4 to 6. The R line at index 3 is not read. A name without "^" leaves both name parts
// empty.
ScreenValues takeValues(const std::vector<std::string>& trimmed) {
    ScreenValues v;
    const std::string& p = trimmed[1];
    const std::string& o = trimmed[2];
    v.patientId = field(p, 3);
    const std::string name = field(p, 6);
    if (size_t caret = name.find('^'); caret != std::string::npos) {
        v.namePart1 = name.substr(0, caret);
        v.namePart2 = name.substr(caret + 1);
    }
    v.birthDate = firstChars(field(p, 8), 8);
    v.sampleId = field(o, 3);
    v.sampleType = field(o, 16);
    v.date = field(o, 23);
    const std::string m1Field5 = field(trimmed[4], 5);
    v.cardReagent = component(field(trimmed[4], 4), 1);
    v.panelLot = component(m1Field5, 2);
    // The text is cut at 8 characters after taking everything from component 3 on, so a shorter
    // component 3 lets the following "^" and text into the value.
    v.panelExpiry = firstChars(fromComponent(m1Field5, 3), 8);
    for (size_t cell = 0; cell < 3; ++cell) {
        const std::string& m = trimmed[4 + cell];
        v.wells[cell] = component(field(m, 4), 2);
        v.reactions[cell] = component(field(m, 6), 1);
    }
    return v;
}

// The template as read: its lines and how to write them back.
enum class TemplateEncoding { EightBit, Utf8Bom, Utf16LE, Utf16BE };

struct TemplateText {
    TemplateEncoding encoding = TemplateEncoding::EightBit;
    // For the UTF-16 encodings the decoded text is stored as UTF-8, so all later steps handle only
    // 8-bit or UTF-8 lines.
    std::vector<std::string> lines; // UTF-8 for the Unicode encodings, else the file's bytes
};

TemplateText readTemplate(const fs::path& file) {
    if (!fileExists(file))
        throw GelmiraError("Cannot open file " + file.string() + ": the template is missing");
    const std::string bytes = readFileBytes(file);
    TemplateText t;
    auto fromUtf16 = [&](QStringConverter::Encoding e) {
        QStringDecoder decode(e, QStringConverter::Flag::Default);
        // The starts_with test guarantees at least two bytes, which are the byte order mark
        // skipped here.
        QString text = decode(QByteArray(bytes.data() + 2, qsizetype(bytes.size() - 2)));
        t.lines = splitLines(text.toStdString());
    };
    // A file whose first bytes match no byte order mark is treated as 8-bit, and its lines are
    // kept as raw bytes.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        t.encoding = TemplateEncoding::Utf8Bom;
        t.lines = splitLines(bytes);
    } else if (bytes.starts_with("\xFF\xFE")) {
        t.encoding = TemplateEncoding::Utf16LE;
        fromUtf16(QStringConverter::Utf16LE);
    } else if (bytes.starts_with("\xFE\xFF")) {
        t.encoding = TemplateEncoding::Utf16BE;
        fromUtf16(QStringConverter::Utf16BE);
    } else {
        t.lines = splitLines(bytes);
    }
    return t;
}

std::string encodeDocument(const TemplateText& t, const std::vector<std::string>& lines) {
    // The lines are always joined with CRLF, whatever line ends the template used. For UTF-16 the
    // WriteBom flag puts the byte order mark back in front.
    const std::string text = joinLinesCrLf(lines);
    switch (t.encoding) {
    case TemplateEncoding::EightBit:
        return text;
    case TemplateEncoding::Utf8Bom:
        return "\xEF\xBB\xBF" + text;
    case TemplateEncoding::Utf16LE:
    case TemplateEncoding::Utf16BE: {
        QStringEncoder encode(t.encoding == TemplateEncoding::Utf16LE ? QStringConverter::Utf16LE
                                                                      : QStringConverter::Utf16BE,
                              QStringConverter::Flag::WriteBom);
        QByteArray out = encode(QString::fromStdString(text));
        return std::string(out.constData(), size_t(out.size()));
    }
    }
    return text;
}

// Values come as the result file's 8-bit bytes; a Unicode template needs them as UTF-8.
ScreenValues inTemplateEncoding(ScreenValues v, TemplateEncoding encoding) {
    // An 8-bit template takes the result file's bytes as they are; every other encoding gets each
    // value converted with decodeTextToUtf8.
    if (encoding == TemplateEncoding::EightBit)
        return v;
    for (std::string* s :
         {&v.patientId, &v.namePart1, &v.namePart2, &v.birthDate, &v.sampleId, &v.sampleType,
          &v.date, &v.cardReagent, &v.panelLot, &v.panelExpiry, &v.wells[0], &v.wells[1],
          &v.wells[2], &v.reactions[0], &v.reactions[1], &v.reactions[2]})
        *s = decodeTextToUtf8(*s);
    return v;
}

} // namespace

// Erasing from the back keeps the lower indexes valid. For example, with 12 lines and a screen
// line at index 6, indexes 11 and 10 are dropped unless they are "L||", and indexes 3 to 5 are
// erased. With a screen line at index 3 or lower, the second erase is skipped.
std::vector<std::string> trimAroundScreenLine(std::vector<std::string> lines, size_t screenLine) {
    // From the end back to the fourth line after the screen line, only "L||" stays.
    for (size_t i = lines.size(); i-- > screenLine + 4;)
        if (lines[i] != "L||")
            lines.erase(lines.begin() + long(i));
    // Everything between the O line (the third) and the screen line goes.
    if (screenLine > 3 && screenLine <= lines.size())
        lines.erase(lines.begin() + 3, lines.begin() + long(screenLine));
    return lines;
}

std::optional<ScreenValues> findPositiveScreen(const std::vector<std::string>& lines) {
    std::optional<size_t> screenLine;
    bool isQC = false;
    // The whole file is scanned, so the last "ABScr|POS" line wins, and "O|1|QC" on any line marks
    // the file as QC.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (containsText(lines[i], "ABScr|POS"))
            screenLine = i;
        if (containsText(lines[i], "O|1|QC"))
            isQC = true;
    }
    // The screen counts when the next line is the first screening cell; a
    // screen line that ends the file has no such line.
    if (isQC || !screenLine || !containsText(lineAt(lines, *screenLine + 1), "|0.8-Surg1|"))
        return std::nullopt;
    const std::vector<std::string> trimmed = trimAroundScreenLine(lines, *screenLine);
    if (!qualifyingLayout(trimmed))
        return std::nullopt;
    return takeValues(trimmed);
}

std::vector<std::string> fillScreenTemplate(std::vector<std::string> t, const ScreenValues& raw) {
    // cardReagent is only compared and never written into the template, so it is left out of the
    // escaping.
    ScreenValues v = raw;
    for (std::string* s :
         {&v.patientId, &v.namePart1, &v.namePart2, &v.birthDate, &v.sampleId, &v.sampleType,
          &v.date, &v.panelLot, &v.panelExpiry, &v.wells[0], &v.wells[1], &v.wells[2],
          &v.reactions[0], &v.reactions[1], &v.reactions[2]})
        *s = xmlEscaped(*s);
    // Line numbers are 1-based, matching is not case-sensitive, and a line past the template's end
    // is skipped, so a short template is filled only as far as it goes.
    auto onLine = [&](size_t number, std::string_view from, const std::string& to) {
        if (number - 1 < t.size())
            t[number - 1] = replaceAllNoCase(t[number - 1], from, to);
    };
    onLine(3, "<Patient PID=\"Patient PID\"", "<Patient PID=\"" + v.patientId + "\"");
    onLine(3, "FirstName=\"FirstName\"", "FirstName=\"" + v.namePart1 + "\"");
    onLine(3, "FamilyName=\"FamilyName\"", "FamilyName=\"" + v.namePart2 + "\"");
    onLine(3, "BirthDate=\"BirthDate\"", "BirthDate=\"" + v.birthDate + "\"");
    onLine(4, "<Sample SampleID=\"SampleID\"", "<Sample SampleID=\"" + v.sampleId + "\"");
    onLine(4, "SampleType=\"CENTBLOOD\"", "SampleType=\"" + v.sampleType + "\"");
    if (raw.cardReagent == "AHG Polyspecific")
        onLine(5, "<Test Program=\"08 AbScr Surg IgG\"", "<Test Program=\"08 AbScr Surg Poly\"");
    onLine(5, "PanelLot=\"PanelLot\"", "PanelLot=\"" + v.panelLot + "\"");
    onLine(5, "PanelExpirationDate=\"ExpirationDate\"",
           "PanelExpirationDate=\"" + v.panelExpiry + "\"");
    onLine(5, "Date=\"Date\"", "Date=\"" + v.date + "\"");
    for (size_t cell = 0; cell < 3; ++cell) {
        const std::string hole = std::to_string(cell + 1);
        onLine(6 + cell, "<Result Hole=\"" + hole + "\"", "<Result Hole=\"" + v.wells[cell] + "\"");
        onLine(6 + cell, "URValue=\"URValue", "URValue=\"" + v.reactions[cell]);
    }
    return t;
}

ScreenExportSummary exportAntibodyScreens(const ScreenExportFolders& folders) {
    ScreenExportSummary summary;
    // The template is read again for each result file, so a missing template throws only when dest
    // holds at least one *.tra file. Files moved earlier in the pass stay moved.
    for (const fs::path& resultFile : listFiles(folders.dest, "*.tra")) {
        const std::string bytes = readFileBytes(resultFile);
        const std::vector<std::string> lines = splitLines(bytes);
        const TemplateText templ = readTemplate(folders.templateFile);

        if (std::optional<ScreenValues> screen = findPositiveScreen(lines)) {
            std::error_code ec;
            // The document folder is checked only when a file has a positive screen; its absence
            // throws before anything is written or moved for this file.
            if (!fs::is_directory(folders.valorigen, ec))
                throw GelmiraError("Cannot write to folder " + folders.valorigen.string() +
                                   ": the folder does not exist");
            const ScreenValues values = inTemplateEncoding(*screen, templ.encoding);
            // The document takes the result file's name passed through safeFileName and is written
            // atomically.
            const fs::path document =
                folders.valorigen / safeFileName(resultFile.filename().string());
            writeFileAtomically(document,
                                encodeDocument(templ, fillScreenTemplate(templ.lines, values)));
            summary.documents.push_back(document);
        }

        // The copy leaves Dest only once Dest2 holds exactly its bytes, read
        // back; another file of its name there stays, and this one goes beside it.
        std::error_code ec;
        // A failure to create dest2 is not reported here; the pass then depends on keepCopy for
        // placing the copy.
        fs::create_directories(folders.dest2, ec);
        keepCopy(folders.dest2, resultFile.filename().string(), bytes);
        // The file is removed only after keepCopy returns, and the copy holds the bytes read at
        // the start of this iteration.
        removeFileQuietly(resultFile);
        summary.moved.push_back(resultFile);
    }
    return summary;
}

} // namespace gelmira
