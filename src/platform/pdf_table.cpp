// Printing a table to PDF with QPdfWriter.

#include "platform/pdf_table.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cstdio>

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
    }

    // Natural widths (given pixel widths, or the widest single-line text),
    // then scaled so the columns fill the page width exactly. A table wider
    // than the page also gets a smaller font, as a zoom would.
    void fitColumns() {
        const QFontMetricsF metrics(font(cellFontSize), &writer_);
        const QFontMetricsF titleMetrics(font(cellFontSize, true), &writer_);
        std::vector<double> natural;
        double total = 0;
        for (size_t c : columns_) {
            double width = 0;
            if (c < doc_.columnWidths.size() && doc_.columnWidths[c] > 0) {
                width = doc_.columnWidths[c] * 0.75; // screen pixels at 96 dpi
            } else {
                width = titleMetrics.horizontalAdvance(text(0, c)) / unit_;
                for (size_t r = 1; r < doc_.table.rowCount(); ++r)
                    width = std::max(width, metrics.horizontalAdvance(text(r, c)) / unit_);
                width = std::clamp(width + 2 * padX, narrowestNaturalColumn, widestNaturalColumn);
            }
            natural.push_back(width);
            total += width;
        }
        const double available = pageWidth - 2 * margin;
        const double scale = total > 0 ? available / total : 1;
        fontSize_ = std::max(smallestFontSize, cellFontSize * std::min(1.0, scale));
        for (double width : natural)
            widths_.push_back(width * scale);
    }

    double rowHeight(size_t row) const {
        const QFont f = font(fontSize_, row == 0);
        double height = QFontMetricsF(f, &writer_).height() / unit_;
        for (size_t i = 0; i < columns_.size(); ++i) {
            const QString t = text(row, columns_[i]);
            if (t.isEmpty())
                continue;
            QTextLayout layout(t, f, &writer_);
            height = std::max(height, layOut(layout, pt(widths_[i] - 2 * padX)) / unit_);
        }
        return height + 2 * padY;
    }

    void measureRows() {
        for (size_t r = 0; r < std::max<size_t>(1, doc_.table.rowCount()); ++r)
            heights_.push_back(columns_.empty() ? 0 : rowHeight(r));
    }

    double blockHeight(const std::string& t, double size, bool bold) const {
        if (t.empty())
            return 0;
        QTextLayout layout(pdfString(t), font(size, bold), &writer_);
        return layOut(layout, pt(pageWidth - 2 * margin)) / unit_;
    }

    void paginate() {
        headerHeight_ = blockHeight(doc_.header, 10, true);
        footerHeight_ = blockHeight(doc_.footer, 8, false) + blockHeight("0", 8, false);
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

    void drawRow(QPainter& painter, size_t row, double y) {
        const QFont f = font(fontSize_, row == 0);
        const double height = heights_[row];
        // A row taller than a whole page is cut at the page's table area.
        const bool clip = y + height > tableBottom_;
        double x = margin;
        for (size_t i = 0; i < columns_.size(); ++i) {
            const size_t column = columns_[i];
            const QRectF cell(pt(x), pt(y), pt(widths_[i]), pt(height));
            QColor background;
            if (auto it = doc_.cellColours.find({row, column}); it != doc_.cellColours.end())
                background = it->second;
            else if (auto rowIt = doc_.rowColours.find(row); rowIt != doc_.rowColours.end())
                background = rowIt->second;
            else if (row == 0)
                background = titleBackground;
            if (background.isValid())
                painter.fillRect(cell, background);
            painter.setPen(QPen(gridLine, pt(0.5)));
            painter.drawRect(cell);
            const QString t = text(row, column);
            if (!t.isEmpty()) {
                QTextLayout layout(t, f, &writer_);
                layOut(layout, pt(widths_[i] - 2 * padX));
                painter.setPen(Qt::black);
                if (clip)
                    painter.setClipRect(
                        cell.intersected(QRectF(0, 0, pt(pageWidth), pt(tableBottom_))));
                layout.draw(&painter, QPointF(pt(x + padX), pt(y + padY)));
                if (clip)
                    painter.setClipping(false);
            }
            x += widths_[i];
        }
    }

    void drawPage(QPainter& painter, size_t page) {
        drawBlock(painter, doc_.header, margin, 10, true);
        const double footerTop = pageHeight - margin - footerHeight_;
        // The page number on a line of its own, so the footer reads as one text.
        drawBlock(painter, doc_.footer, footerTop, 8, false);
        drawBlock(painter, std::to_string(page + 1) + " / " + std::to_string(pages_.size()),
                  footerTop + blockHeight(doc_.footer, 8, false), 8, false, Qt::AlignRight);
        if (columns_.empty())
            return;
        double y = tableTop_;
        drawRow(painter, 0, y);
        y += heights_[0];
        for (size_t row : pages_[page]) {
            drawRow(painter, row, y);
            y += heights_[row];
        }
    }

    const PdfTableDocument& doc_;
    QPdfWriter& writer_;
    double unit_; // device units per point
    std::vector<size_t> columns_;
    std::vector<double> widths_;
    std::vector<double> heights_;
    std::vector<std::vector<size_t>> pages_;
    double fontSize_ = cellFontSize;
    double headerHeight_ = 0, footerHeight_ = 0, tableTop_ = 0, tableBottom_ = 0;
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
