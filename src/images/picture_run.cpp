/*
 * Finds the cassette's photograph, composes the picture with its texts, writes colour diagnostics
 * and files the JPEG. composeAndFilePicture drives the run: findPhotograph locates the photograph,
 * converting an Autovue BMP into a temporary JPEG whose removal ConvertedCopy guarantees even when
 * an exception escapes. Then composePicture builds the image and filePicture writes it into the QC
 * or patient folders, returning each file as an absolute path. ctx.sortLetter is read and updated
 * during filing, so it carries state from one picture to the next.
 */
#include "images/picture_run.h"

#include "images/picture.h"
#include "images/picture_files.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/log_file.h"
#include "platform/paths.h"
#include "results/colour_log.h"

namespace gelmira {

namespace fs = std::filesystem;

namespace {

// Creates one folder level; a failure shows when the picture is written.
void makeFolder(const fs::path& folder) {
    std::error_code ec;
    // The error code swallows any failure, including an existing folder; a missing folder surfaces
    // later as a write error.
    fs::create_directory(folder, ec);
}

// A folder from config.ini that a picture must go to.
fs::path pictureFolder(const Settings& settings, const std::string& value, const char* key) {
    // An empty setting throws GelmiraError naming the key, which stops filing before that picture
    // is written.
    if (value.empty())
        throw GelmiraError(std::string("Cannot file the picture: ") + key +
                           " is not set in config.ini");
    return settings.folder(value);
}

fs::path written(const fs::path& file) {
    std::error_code ec;
    const fs::path full = fs::absolute(file, ec);
    // Falls back to the path as given when it cannot be made absolute.
    return ec ? file : full.lexically_normal();
}

// The converted Autovue photograph in the program's folder: removed when the
// run ends, also when it ends on an error.
class ConvertedCopy {
public:
    ConvertedCopy() = default;
    ConvertedCopy(const ConvertedCopy&) = delete;
    ConvertedCopy& operator=(const ConvertedCopy&) = delete;
    ~ConvertedCopy() { remove(); }
    void set(fs::path file) { file_ = std::move(file); }
    void remove() {
        if (!file_.empty())
            removeFileQuietly(file_);
        // Clearing makes a second call a no-op, so the explicit remove at the end of the run and
        // the destructor never remove twice.
        file_.clear();
    }

private:
    fs::path file_;
};

// Where the photograph of the cassette is, converting an Autovue BMP first;
// empty when there is none to compose.
fs::path findPhotograph(CurrentResult& current, const Settings& settings,
                        ConvertedCopy& convertedCopy) {
    // A name that would reach outside the photograph folder is not a photograph.
    if (current.KImage.empty() || namesAnotherFolder(current.KImage))
        return {};
    const fs::path imagesSource = settings.folder(settings.Images_Source);
    if (imagesSource.empty())
        return {};
    if (settings.InstrType == "Vision")
        return findFileIgnoringCase(imagesSource, current.KImage);
    if (settings.InstrType != "Autovue")
        return {};
    // For example, "A12.BMP" gives NewName "A12" and the copy home/A12.jpg; a name without a dot
    // is used whole.
    const size_t dot = current.KImage.rfind('.');
    const std::string NewName =
        dot == std::string::npos ? current.KImage : current.KImage.substr(0, dot);
    const fs::path converted = settings.home / (NewName + ".jpg");
    // Registered before converting, so a conversion that throws still has its partial file
    // removed.
    convertedCopy.set(converted);
    convertBmpToJpeg(imagesSource / current.KImage, converted);
    // Later steps see the JPEG name in place of the BMP name.
    current.KImage = NewName + ".jpg";
    // The converted file is reloaded, rebanded and rewritten in place before it is used.
    writePicture(converted, encodeJpeg(rebandAutovue(loadPicture(converted))));
    return fileExists(converted) ? converted : fs::path();
}

std::vector<fs::path> filePicture(CurrentResult& current, PictureRunContext& ctx,
                                  const ComposedPicture& picture, const QByteArray& jpeg) {
    const Settings& s = ctx.settings;
    std::vector<fs::path> files;
    auto write = [&](const fs::path& file) {
        writePicture(file, jpeg);
        files.push_back(written(file));
    };

    // The QC folders exist for every picture, QC or not.
    const std::string instrument = safeFileName(current.IID);
    // These folders are made before the QC test, so a patient picture creates them too.
    if (!s.QCDest.empty())
        makeFolder(s.folder(s.QCDest) / instrument);
    makeFolder(s.home / "QC");

    // A QC picture returns here: no log line, no sort-letter lookup and no "to check" copy.
    if (isQcResult(current)) {
        write(pictureFolder(s, s.QCDest, "QCDest") / instrument / qcPictureName(current));
        if (ctx.recordQc)
            ctx.recordQc();
        return files;
    }

    const std::string picnum = pictureNumber(current);
    // Without a context record, the log line is made directly.
    OutputRecord& outputs = ctx.outputs ? *ctx.outputs : directOutputs();
    outputs.appendLine(s.home / "log.txt", timeStampNow() + " " + current.OID + "_" + current.OREQ +
                                               "_" + current.KID + "_" + picnum + ".JPG");
    // Updates ctx.sortLetter, which patientPictureName uses on the next line and later runs
    // inherit.
    lookupSortLetter(s.Sort_Letter, ctx.sortTable, current.prevk7type, ctx.sortLetter);
    const std::string name = patientPictureName(current, ctx.sortLetter);
    const bool toCheck = !validatedAutomatically(picture.Validant);
    const fs::path imageDest = pictureFolder(s, s.ImageDest, "ImageDest");

    // Only the exact value "YES" files by day.
    if (s.ByDay != "YES") {
        makeFolder(imageDest / "to check");
        write(imageDest / name);
        // Resizing runs after the main write and before the "to check" copy is added.
        resizeFiledPictures(s);
        // This copy waits in "to check" until the next picture's resizing.
        if (toCheck)
            write(imageDest / "to check" / name);
    } else {
        const fs::path day = imageDest / dayFolderName(ctx.today);
        makeFolder(day);
        makeFolder(day / "to check");
        write(day / name);
        if (toCheck)
            write(day / "to check" / name);
    }
    return files;
}

} // namespace

std::vector<fs::path> composeAndFilePicture(CurrentResult& current, PictureRunContext& ctx) {
    const Settings& s = ctx.settings;
    std::vector<fs::path> files;
    ConvertedCopy convertedCopy;
    const fs::path photo = findPhotograph(current, s, convertedCopy);
    if (!photo.empty()) {
        const ComposedPicture picture = composePicture(current, s.Language, loadPicture(photo));

        const fs::path colourLog = colourLogFile(s.home);
        if (ctx.colorLog)
            logLine(colourLog, colourLogLine("2286", current, ctx.resultFileName, true));
        const PictureFrame frame = frameFor(current.field7);
        if (ctx.colorLog && frame != PictureFrame::None)
            logLine(s.home / "log" / "log_orange.txt",
                    (frame == PictureFrame::Gold ? "Cadre rouge " : "Cadre orange ") +
                        ctx.resultFileName);
        // Reset between the two colour log lines, so line "2286" records the flag as it came and
        // "2322" after clearing.
        current.ABNORMAL = false;
        if (ctx.colorLog)
            logLine(colourLog, colourLogLine("2322", current, ctx.resultFileName));

        const QByteArray jpeg = encodeJpeg(picture.image);
        files = filePicture(current, ctx, picture, jpeg);
    }
    // Removes the converted copy before returning; the destructor then has nothing left to do.
    convertedCopy.remove();
    return files;
}

} // namespace gelmira
