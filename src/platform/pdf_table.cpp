// Printing a table to PDF with QPdfWriter.

#include "platform/pdf_table.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace gelmira {

namespace {

// Page geometry in points.
constexpr double pageWidth = 595;
constexpr double pageHeight = 842;
constexpr double margin = 28;
constexpr double gap = 6;
constexpr double cellFontSize = 8;
constexpr double smallestFontSize = 5;
constexpr double padX = 2;
constexpr double padY = 1.5;
constexpr double widestNaturalColumn = 180;
constexpr double narrowestNaturalColumn = 18;
// Room left beside a text sized from the font's own metrics: the text layout
// may round a glyph's ink a little wider when it breaks lines.
constexpr double edgeRoom = 0.25;

const QColor titleBackground(0xE4, 0xE4, 0xE4);
const QColor gridLine(0xA0, 0xA0, 0xA0);

// Lays the text out in lines of `width` (points), breaking at word boundaries,
// or anywhere in a word longer than the width. Returns the height in points.
double layOut(QTextLayout& layout, double width, Qt::Alignment alignment = Qt::AlignLeft) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(alignment);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

QString pdfString(const std::string& text) {
    return decodeText(text);
}

// A PDF text string that holds any character: UTF-16BE with byte-order mark, in hex.
QByteArray pdfTextString(const QString& text) {
    QByteArray out = "<FEFF";
    for (QChar c : text)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out + ">";
}

// QPdfWriter sets only the title and the creator of the document. We add the
// author and the company with an incremental update: a new information
// dictionary, a cross-reference section for it and a trailer pointing back to
// Qt's one, appended to the file as PDF allows.
QByteArray withDocumentInformation(QByteArray pdf, const PdfTableDocument& document) {
    if (document.author.empty() && document.company.empty())
        return pdf;
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    const qsizetype trailer = pdf.lastIndexOf("trailer");
    if (startxref < 0 || trailer < 0 || trailer > startxref)
        return pdf;
    const QString tail = QString::fromLatin1(pdf.mid(trailer));
    const auto size = QRegularExpression(R"(/Size\s+(\d+))").match(tail);
    const auto root = QRegularExpression(R"(/Root\s+(\d+\s+\d+\s+R))").match(tail);
    const auto previous = QRegularExpression(R"(startxref\s+(\d+))").match(tail);
    if (!size.hasMatch() || !root.hasMatch() || !previous.hasMatch())
        return pdf;
    const QByteArray object = size.captured(1).toLatin1();

    if (!pdf.endsWith('\n'))
        pdf += '\n';
    const qsizetype objectOffset = pdf.size();
    pdf += object + " 0 obj\n<<\n";
    auto entry = [&](const char* key, const std::string& value) {
        if (!value.empty())
            pdf += QByteArray("/") + key + " " + pdfTextString(pdfString(value)) + "\n";
    };
    entry("Title", document.title);
    entry("Author", document.author);
    entry("Company", document.company);
    entry("Creator", document.creator);
    pdf += "/Producer " + pdfTextString(QStringLiteral("Qt " QT_VERSION_STR)) + "\n";
    const auto created = QRegularExpression(R"(/CreationDate\s*(\(D:[0-9Z+\-']*\)))")
                             .match(QString::fromLatin1(pdf.left(objectOffset)));
    if (created.hasMatch())
        pdf += "/CreationDate " + created.captured(1).toLatin1() + "\n";
    pdf += ">>\nendobj\n";

    const qsizetype xrefOffset = pdf.size();
    char line[32];
    pdf += "xref\n0 1\n0000000000 65535 f \n" + object + " 1\n";
    std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(objectOffset));
    pdf += line;
    pdf += "trailer\n<<\n/Size " + QByteArray::number(object.toLongLong() + 1) + "\n/Root " +
           root.captured(1).toLatin1() + "\n/Info " + object + " 0 R\n/Prev " +
           previous.captured(1).toLatin1() + "\n>>\nstartxref\n" + QByteArray::number(xrefOffset) +
           "\n%%EOF\n";
    return pdf;
}

// Most cells hold a short plain ASCII text: it is set on one line straight
// from the font's glyphs and kerned advances, as the text layout would set it,
// at a fraction of its cost. Nothing for other texts.
struct PlainLine {
    QList<quint32> glyphs;
    QList<QPointF> positions; // from the line's top left corner
    double width = 0;         // device units
};

std::optional<PlainLine> setPlainLine(const QRawFont& font, const QString& text) {
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return std::nullopt;
    PlainLine line;
    line.glyphs = font.glyphIndexesForString(text);
    if (line.glyphs.size() != text.size() || line.glyphs.contains(0))
        return std::nullopt;
    const QList<QPointF> advances =
        font.advancesForGlyphIndexes(line.glyphs, QRawFont::KernedAdvances);
    line.positions.reserve(advances.size());
    QPointF at(0, font.ascent());
    for (QPointF advance : advances) {
        line.positions.append(at);
        at += advance;
    }
    line.width = at.x();
    // A last glyph whose ink reaches past its advance ("A", "f") needs that
    // much more room, as the text layout counts it when it breaks lines.
    if (!line.glyphs.isEmpty()) {
        const double inkEnd =
            line.positions.last().x() + font.boundingRect(line.glyphs.last()).right();
        line.width = std::max(line.width, inkEnd);
    }
    return line;
}

// A cell's text laid out in its column: its height and its glyphs, positioned
// from the cell's top left corner.
struct LaidText {
    double height = 0; // points
    QList<QGlyphRun> glyphs;
};

// Glyphs gathered from many cells, one run per font: a page drawn as a few
// runs instead of one text per cell makes a far shorter PDF page.
class PageGlyphs {
public:
    void add(const QGlyphRun& run, QPointF origin) {
        auto font = std::find_if(fonts_.begin(), fonts_.end(),
                                 [&](const Font& f) { return f.font == run.rawFont(); });
        if (font == fonts_.end())
            font = fonts_.insert(fonts_.end(), Font{run.rawFont(), {}, {}});
        font->indexes.append(run.glyphIndexes());
        for (QPointF position : run.positions())
            font->positions.append(position + origin);
    }

    void draw(QPainter& painter) const {
        for (const Font& font : fonts_) {
            QGlyphRun run;
            run.setRawFont(font.font);
            run.setGlyphIndexes(font.indexes);
            run.setPositions(font.positions);
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
    }

private:
    struct Font {
        QRawFont font;
        QList<quint32> indexes;
        QList<QPointF> positions;
    };
    std::vector<Font> fonts_;
};

class TablePrinter {
public:
    TablePrinter(const PdfTableDocument& document, QPdfWriter& writer)
        : doc_(document), writer_(writer), unit_(writer.resolution() / 72.0) {}

    void print() {
        chooseColumns();
        fitColumns();
        measureRows();
        paginate();
        QPainter painter;
        if (!painter.begin(&writer_))
            throw GelmiraError("the PDF printer could not start");
        for (size_t page = 0; page < pages_.size(); ++page) {
            if (page > 0)
                writer_.newPage();
            drawPage(painter, page);
        }
        painter.end();
    }

private:
    double pt(double points) const { return points * unit_; }

    QFont font(double size, bool bold = false) const {
        QFont f(QStringLiteral("Arial"));
        f.setPointSizeF(size);
        f.setBold(bold);
        return f;
    }

    QString text(size_t row, size_t column) const {
        return pdfString(doc_.table.cell(row, column));
    }

    void chooseColumns() {
        const size_t count = doc_.table.columnCount();
        for (size_t c = 0; c < count; ++c) {
            if (doc_.hiddenColumns.count(c))
                continue;
            if (c < doc_.columnWidths.size() && doc_.columnWidths[c] == 0)
                continue;
            columns_.push_back(c);
        }
        laid_.resize(columns_.size());
    }

    // Natural widths (given pixel widths, or the widest single-line text),
    // then scaled so the columns fill the page width exactly. A table wider
    // than the page also gets a smaller font, as a zoom would.
    void fitColumns() {
        const QFontMetricsF metrics(font(cellFontSize), &writer_);
        const QFontMetricsF titleMetrics(font(cellFontSize, true), &writer_);
        const QRawFont plainFont = QRawFont::fromFont(QFont(font(cellFontSize), &writer_));
        const auto advance = [&](const QString& text) {
            const std::optional<PlainLine> line = setPlainLine(plainFont, text);
            return line ? line->width : metrics.horizontalAdvance(text);
        };
        std::vector<double> natural;
        double total = 0;
        for (size_t c : columns_) {
            double width = 0;
            if (c < doc_.columnWidths.size() && doc_.columnWidths[c] > 0) {
                width = doc_.columnWidths[c] * 0.75; // screen pixels at 96 dpi
            } else {
                // A log repeats most of its values, so each is measured once.
                std::unordered_set<std::string_view> measured;
                width = titleMetrics.horizontalAdvance(text(0, c)) / unit_;
                for (size_t r = 1; r < doc_.table.rowCount(); ++r)
                    if (measured.insert(doc_.table.cell(r, c)).second)
                        width = std::max(width, advance(text(r, c)) / unit_);
                width = std::clamp(width + 2 * padX + edgeRoom, narrowestNaturalColumn,
                                   widestNaturalColumn);
            }
            natural.push_back(width);
            total += width;
        }
        const double available = pageWidth - 2 * margin;
        const double scale = total > 0 ? available / total : 1;
        fontSize_ = std::max(smallestFontSize, cellFontSize * std::min(1.0, scale));
        for (double width : natural)
            widths_.push_back(width * scale);
        lineHeight_ = QFontMetricsF(font(fontSize_), &writer_).height() / unit_;
        titleLineHeight_ = QFontMetricsF(font(fontSize_, true), &writer_).height() / unit_;
        regularRaw_ = QRawFont::fromFont(QFont(font(fontSize_), &writer_));
        boldRaw_ = QRawFont::fromFont(QFont(font(fontSize_, true), &writer_));
        // A line of text is as high as the text layout makes it (whole device units).
        for (bool bold : {false, true}) {
            QTextLayout layout(QStringLiteral("0"), font(fontSize_, bold), &writer_);
            (bold ? titleLineOfText_ : lineOfText_) = layOut(layout, pt(pageWidth)) / unit_;
        }
    }

    // The text of a cell laid out in its column, once for every distinct text
    // of the column (the titles have a bold font of their own).
    const LaidText& laidOut(size_t row, size_t i) {
        const std::string& cell = doc_.table.cell(row, columns_[i]);
        if (row == 0) {
            auto title = title_.find(i);
            if (title == title_.end())
                title = title_.emplace(i, layOutCell(cell, i, true)).first;
            return title->second;
        }
        auto found = laid_[i].find(cell);
        if (found == laid_[i].end())
            found = laid_[i].emplace(cell, layOutCell(cell, i, false)).first;
        return found->second;
    }

    LaidText layOutCell(const std::string& cell, size_t i, bool bold) const {
        LaidText laid;
        if (cell.empty())
            return laid;
        const QString text = pdfString(cell);
        const double width = pt(widths_[i] - 2 * padX);
        if (std::optional<LaidText> line = plainLine(text, width, bold))
            return *line;
        QTextLayout layout(text, font(fontSize_, bold), &writer_);
        laid.height = layOut(layout, width) / unit_;
        laid.glyphs = layout.glyphRuns();
        return laid;
    }

    std::optional<LaidText> plainLine(const QString& text, double width, bool bold) const {
        std::optional<PlainLine> line = setPlainLine(bold ? boldRaw_ : regularRaw_, text);
        if (!line || line->width + pt(edgeRoom) > width)
            return std::nullopt;
        QGlyphRun run;
        run.setRawFont(bold ? boldRaw_ : regularRaw_);
        run.setGlyphIndexes(line->glyphs);
        run.setPositions(line->positions);
        return LaidText{bold ? titleLineOfText_ : lineOfText_, {run}};
    }

    void measureRows() {
        for (size_t r = 0; r < std::max<size_t>(1, doc_.table.rowCount()); ++r) {
            double height = r == 0 ? titleLineHeight_ : lineHeight_;
            if (r < doc_.table.rowCount())
                for (size_t i = 0; i < columns_.size(); ++i)
                    height = std::max(height, laidOut(r, i).height);
            heights_.push_back(columns_.empty() ? 0 : height + 2 * padY);
        }
    }

    double blockHeight(const std::string& t, double size, bool bold) const {
        if (t.empty())
            return 0;
        QTextLayout layout(pdfString(t), font(size, bold), &writer_);
        return layOut(layout, pt(pageWidth - 2 * margin)) / unit_;
    }

    void paginate() {
        headerHeight_ = blockHeight(doc_.header, 10, true);
        footerTextHeight_ = blockHeight(doc_.footer, 8, false);
        footerHeight_ = footerTextHeight_ + blockHeight("0", 8, false);
        tableTop_ = margin + (headerHeight_ > 0 ? headerHeight_ + gap : 0);
        tableBottom_ = pageHeight - margin - footerHeight_ - gap;
        const double room = tableBottom_ - tableTop_ - heights_[0];
        pages_.push_back({});
        double used = 0;
        for (size_t r = 1; r < heights_.size(); ++r) {
            if (!pages_.back().empty() && used + heights_[r] > room) {
                pages_.push_back({});
                used = 0;
            }
            pages_.back().push_back(r);
            used += heights_[r];
        }
    }

    void drawBlock(QPainter& painter, const std::string& t, double y, double size, bool bold,
                   Qt::Alignment alignment = Qt::AlignLeft) {
        if (t.empty())
            return;
        QTextLayout layout(pdfString(t), font(size, bold), &writer_);
        layOut(layout, pt(pageWidth - 2 * margin), alignment);
        painter.setPen(Qt::black);
        layout.draw(&painter, QPointF(pt(margin), pt(y)));
    }

    QColor background(size_t row, size_t column) const {
        if (auto it = doc_.cellColours.find({row, column}); it != doc_.cellColours.end())
            return it->second;
        if (auto it = doc_.rowColours.find(row); it != doc_.rowColours.end())
            return it->second;
        return row == 0 ? titleBackground : QColor();
    }

    // The table part of a page: backgrounds, one colour at a time, then the
    // grid in one go, then the texts. Few changes of pen and brush keep a
    // report of thousands of rows quick to write.
    void drawTable(QPainter& painter, const std::vector<size_t>& rows) {
        std::vector<double> tops;
        double y = tableTop_;
        for (size_t row : rows) {
            tops.push_back(y);
            y += heights_[row];
        }
        // A row taller than a whole page is cut at the page's table area.
        const double bottom = std::min(y, tableBottom_);
        const double left = margin,
                     right = margin + std::accumulate(widths_.begin(), widths_.end(), 0.0);

        std::map<QRgb, QList<QRectF>> fills;
        for (size_t k = 0; k < rows.size(); ++k) {
            double x = left;
            for (size_t i = 0; i < columns_.size(); ++i) {
                const QColor colour = background(rows[k], columns_[i]);
                if (colour.isValid())
                    fills[colour.rgba()].append(
                        QRectF(pt(x), pt(tops[k]), pt(widths_[i]),
                               pt(std::min(heights_[rows[k]], bottom - tops[k]))));
                x += widths_[i];
            }
        }
        painter.setPen(Qt::NoPen);
        for (const auto& [colour, rects] : fills) {
            painter.setBrush(QColor::fromRgba(colour));
            painter.drawRects(rects);
        }

        QList<QLineF> grid;
        for (double top : tops)
            grid.append(QLineF(pt(left), pt(top), pt(right), pt(top)));
        grid.append(QLineF(pt(left), pt(bottom), pt(right), pt(bottom)));
        double x = left;
        for (size_t i = 0; i <= columns_.size(); ++i) {
            grid.append(QLineF(pt(x), pt(tableTop_), pt(x), pt(bottom)));
            if (i < columns_.size())
                x += widths_[i];
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(gridLine, pt(0.5)));
        painter.drawLines(grid);

        // The texts of the page go out as one glyph run per font, and a row cut
        // at the page's end on its own with a clip.
        painter.setPen(Qt::black);
        PageGlyphs page;
        for (size_t k = 0; k < rows.size(); ++k) {
            const bool clip = tops[k] + heights_[rows[k]] > tableBottom_;
            PageGlyphs cut;
            x = left;
            for (size_t i = 0; i < columns_.size(); ++i) {
                const QPointF origin(pt(x + padX), pt(tops[k] + padY));
                for (const QGlyphRun& glyphs : laidOut(rows[k], i).glyphs)
                    (clip ? cut : page).add(glyphs, origin);
                x += widths_[i];
            }
            if (clip) {
                painter.setClipRect(QRectF(0, 0, pt(pageWidth), pt(tableBottom_)));
                cut.draw(painter);
                painter.setClipping(false);
            }
        }
        page.draw(painter);
    }

    void drawPage(QPainter& painter, size_t page) {
        drawBlock(painter, doc_.header, margin, 10, true);
        const double footerTop = pageHeight - margin - footerHeight_;
        // The page number on a line of its own, so the footer reads as one text.
        drawBlock(painter, doc_.footer, footerTop, 8, false);
        drawBlock(painter, std::to_string(page + 1) + " / " + std::to_string(pages_.size()),
                  footerTop + footerTextHeight_, 8, false, Qt::AlignRight);
        if (columns_.empty())
            return;
        std::vector<size_t> rows{0};
        rows.insert(rows.end(), pages_[page].begin(), pages_[page].end());
        drawTable(painter, rows);
    }

    const PdfTableDocument& doc_;
    QPdfWriter& writer_;
    double unit_; // device units per point
    std::vector<size_t> columns_;
    std::vector<double> widths_;
    std::vector<double> heights_;
    std::vector<std::vector<size_t>> pages_;
    // Laid-out texts by shown column: the titles, and each distinct cell text.
    std::map<size_t, LaidText> title_;
    std::vector<std::unordered_map<std::string, LaidText>> laid_;
    double fontSize_ = cellFontSize;
    double lineHeight_ = 0, titleLineHeight_ = 0; // of the fonts' metrics
    double lineOfText_ = 0, titleLineOfText_ = 0; // of a laid-out line
    QRawFont regularRaw_, boldRaw_;               // the cells' fonts as the printer sets them
    double headerHeight_ = 0, footerHeight_ = 0, footerTextHeight_ = 0, tableTop_ = 0,
           tableBottom_ = 0;
};

} // namespace

void printTablePdf(const std::filesystem::path& file, const PdfTableDocument& document) {
    const std::string name = file.string();
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw GelmiraError(name + " cannot be written: printing needs the graphical platform");

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(720);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        writer.setTitle(pdfString(document.title));
        writer.setCreator(pdfString(document.creator));
        try {
            TablePrinter(document, writer).print();
        } catch (const GelmiraError& e) {
            throw GelmiraError(name + " cannot be written: " + e.what());
        }
    }
    buffer.close();
    const QByteArray pdf = withDocumentInformation(buffer.data(), document);
    writeFileAtomically(file, std::string_view(pdf.constData(), size_t(pdf.size())));
}

} // namespace gelmira
