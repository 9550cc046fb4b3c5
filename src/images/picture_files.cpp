/*
 * Names the per-cassette JPEG files, converts and redraws photographs, and moves filed pictures
 * into a resized copy of their folder. The file names join the result's identifiers with the well
 * digits from pictureNumber, plus, for patients, the optional sort letter that lookupSortLetter
 * keeps in a caller-owned string. Every JPEG is written through writePicture, which hands the
 * bytes to writeFileAtomically. resizeFiledPictures checks the settings, then runs resizeFolder on
 * ImageDest and on its "to check" folder. Pictures that cannot be decoded are logged once per
 * process through a shared set guarded by a mutex.
 */
#include "images/picture_files.h"

#include "images/picture.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/log_file.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <QImageReader>
#include <QPainter>
#include <climits>
#include <mutex>
#include <set>

namespace gelmira {

namespace fs = std::filesystem;

// With no test in any well the result is empty, and the file name then ends in "_.JPG".
std::string pictureNumber(const CurrentResult& current) {
    std::string picnum;
    for (int i = 0; i < 6; ++i)
        if (!current.NomTest[i].empty())
            picnum += char('1' + i);
    return picnum;
}

// With an empty sort letter, as lookupSortLetter leaves it when sorting is off, the name is the
// same as qcPictureName's.
std::string patientPictureName(const CurrentResult& current, const std::string& sortLetter) {
    return safeFileName(current.OID + sortLetter + "_" + current.OREQ + "_" + current.KID + "_" +
                        pictureNumber(current) + ".JPG");
}

std::string qcPictureName(const CurrentResult& current) {
    return safeFileName(current.OID + "_" + current.OREQ + "_" + current.KID + "_" +
                        pictureNumber(current) + ".JPG");
}

std::string dayFolderName(const QDate& day) {
    return day.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

bool validatedAutomatically(const std::string& Validant) {
    return startsWith(Validant, "Automati");
}

void lookupSortLetter(const std::string& Sort_Letter, const TextTable& Sort_Pic_grid,
                      const std::string& prevk7type, std::string& sort_letter) {
    // Returning here leaves the letter empty, with no "_" added.
    if (Sort_Letter != "YES") {
        sort_letter.clear();
        return;
    }
    // The scan does not stop at a match, so the last matching row wins; with no match the caller's
    // previous letter stays.
    for (size_t r = 0; r < Sort_Pic_grid.rowCount(); ++r)
        if (Sort_Pic_grid.cell(r, 0) == prevk7type) {
            const std::string& letter = Sort_Pic_grid.cell(r, 2);
            sort_letter = letter.empty() ? "?" : letter;
        }
    // For example "B" becomes "_B", "A_1" is kept as it is, and an empty letter becomes "_".
    if (sort_letter.find('_') == std::string::npos)
        sort_letter = "_" + sort_letter;
}

void writePicture(const fs::path& file, const QByteArray& jpeg) {
    writeFileAtomically(file, std::string_view(jpeg.constData(), size_t(jpeg.size())));
}

// The photograph is decoded and encoded before writePicture is called, so a failure in either
// throws before anything is written.
void convertBmpToJpeg(const fs::path& bmp, const fs::path& jpg) {
    writePicture(jpg, encodeJpeg(loadPicture(bmp)));
}

QImage rebandAutovue(const QImage& converted) {
    constexpr int kWidth = 1632, kHeight = 2818, kHalf = 768;
    QImage out(kWidth, kHeight, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    // The bitmap made from the photograph keeps its top-left content in place.
    painter.drawImage(QPoint(0, 0), converted);
    // Each half of the photograph, full width scaled to the picture's width.
    auto copyRows = [&](int srcTop, int top) {
        // Rows are clipped to what the source holds: a 1000-row source gives 768 rows to the upper
        // half and 232 to the lower; a source of 768 rows or fewer gets no lower half.
        const int rows = std::min(kHalf, converted.height() - srcTop);
        if (rows > 0)
            painter.drawImage(QRect(0, top, kWidth, rows), converted,
                              QRect(0, srcTop, converted.width(), rows));
    };
    copyRows(0, 107);
    // This clears the rows that the first drawImage at the origin left above the moved upper half.
    painter.fillRect(QRect(0, 0, kWidth, 107), Qt::white);
    copyRows(kHalf, 1567);
    // Rows 875 to 1566 lie between the end of the upper half (107 + 768) and the start of the
    // lower half.
    painter.fillRect(QRect(0, 875, kWidth, 1567 - 875), Qt::white);
    painter.end();
    return out;
}

namespace {

// size x percent / 100 to the nearest whole pixel, halves to even, computed
// exactly (in floating point 1630 x 0.55 is a hair above 896.5).
int scaledSize(int size, int percent) {
    const long long product = static_cast<long long>(size) * percent;
    long long whole = product / 100;
    const long long rest = product % 100;
    // For example 1630 x 55 = 89650 gives 896 with rest 50, and 896 is even so it stays 896; 1631
    // x 55 = 89705 has rest 5 and stays 897.
    if (rest > 50 || (rest == 50 && whole % 2 != 0))
        ++whole;
    return whole > INT_MAX ? INT_MAX : int(whole);
}

// A picture that cannot be decoded stays where it is and is reported once per
// run: one broken file must not stop the pictures of every later sample.
void reportUnreadablePicture(const fs::path& home, const fs::path& source,
                             const std::string& reason) {
    static std::mutex guard;
    static std::set<fs::path> reported;
    {
        const std::lock_guard lock(guard);
        // insert returns false for a path already in the set, so a repeat returns before logging;
        // the log is written outside the lock.
        if (!reported.insert(source).second)
            return;
    }
    logLine(home / "log" / "log.txt", timeStampNow() + " picture not resized, " + reason);
}

void resizeFolder(const fs::path& home, const fs::path& from, const fs::path& to, int percent) {
    // The source is removed only after its resized copy is written; a throw while writing stops
    // the remaining files and leaves this one in place.
    for (const fs::path& source : listFiles(from, "*.jpg")) {
        QImage picture;
        try {
            picture = loadPicture(source);
        } catch (const GelmiraError& e) {
            reportUnreadablePicture(home, source, e.what());
            continue;
        }
        const int w = scaledSize(picture.width(), percent);
        const int h = scaledSize(picture.height(), percent);
        // For example a 1-pixel-wide picture at 40 percent scales to 0 and throws.
        if (w < 1 || h < 1)
            throw GelmiraError("Cannot resize " + source.string() + " to " + std::to_string(w) +
                               " x " + std::to_string(h) + " pixels");
        const QImage scaled = picture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        writePicture(to / source.filename(), encodeJpeg(scaled));
        removeFile(source);
    }
}

} // namespace

void resizeFiledPictures(const Settings& settings) {
    // This is a text comparison, so only exactly "100" skips; toInt and the check below handle
    // every other value.
    if (settings.ResizeFactor == "100" || settings.ResizedImageDest.empty())
        return;
    const int percent = toInt(settings.ResizeFactor);
    if (percent <= 0)
        throw GelmiraError("ResizeFactor must be a positive percentage, not " +
                           settings.ResizeFactor);
    const fs::path imageDest = settings.folder(settings.ImageDest);
    const fs::path resized = settings.folder(settings.ResizedImageDest);
    if (imageDest.empty())
        return;
    // Resizing into the folder itself would delete every picture it writes.
    std::error_code ec;
    // With the error_code form, a failed comparison, such as a folder that does not exist yet,
    // returns false instead of throwing.
    if (fs::equivalent(imageDest, resized, ec))
        throw GelmiraError("Cannot resize the pictures: ResizedImageDest is the folder ImageDest");
    resizeFolder(settings.home, imageDest, resized, percent);
    resizeFolder(settings.home, imageDest / "to check", resized / "to check", percent);
}

} // namespace gelmira
