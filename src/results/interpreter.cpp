/*
 * Parses a rebuilt result file line by line. Each record is dispatched by its type and read with a
 * RecordCursor into the shared CurrentResult, while record lines, test names and cassette lines go
 * to the LIS work list. A change of photograph name between well records closes the open cassette
 * through the compose callback, and one more composition follows the last line. Numbered colourLog
 * calls trace the state at fixed points.
 */
#include "results/interpreter.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/log_file.h"
#include "platform/settings.h"
#include "platform/text.h"
#include "results/colour_log.h"
#include "results/record.h"
#include "results/rules.h"

#include <QString>

namespace gelmira {

namespace {

// Characters 7 and 8 of a photograph name: the cassette type code.
std::string cassetteType(const std::string& imageName) {
    return imageName.size() > 6 ? imageName.substr(6, 2) : std::string();
}

// "yyyymmdd..." as "dd/mm/yyyy" from its first 8 characters; empty stays empty.
std::string birthDate(const std::string& field) {
    std::string text = field.substr(0, 8);
    if (text.empty())
        return text;
    auto part = [&](std::size_t at, std::size_t length) {
        return at < text.size() ? text.substr(at, length) : std::string();
    };
    // Example: "19850312" gives "12/03/1985"; a short field such as "1985" gives "//1985", because
    // the missing parts come out empty.
    return part(6, 2) + "/" + part(4, 2) + "/" + part(0, 4);
}

} // namespace

WalkOptions WalkOptions::from(const Settings& settings, bool colorLog) {
    WalkOptions options;
    options.InstrType = settings.InstrType;
    options.BagStart = settings.BagStart;
    options.BagLenght = settings.BagLenght;
    options.colorLog = colorLog;
    options.home = settings.home;
    return options;
}

Interpreter::Interpreter(WalkOptions options, CurrentResult& current, LisWorkList& workList,
                         ComposeCassette composeCassette)
    : options_(std::move(options)), cur_(current), workList_(workList),
      composeCassette_(std::move(composeCassette)) {
    // from() leaves today invalid, so options built that way use the current date.
    if (!options_.today.isValid())
        options_.today = QDate::currentDate();
}

void Interpreter::run(const std::filesystem::path& file) {
    std::vector<std::string> lines = readLines(file);
    walk(lines, file.filename().string(), [&] { removeFileQuietly(file); });
}

void Interpreter::walk(const std::vector<std::string>& lines, const std::string& fileName,
                       const std::function<void()>& afterLastLine) {
    // Only these fields are reset for each file; the sample values, the QC values and
    // previousK7num carry over from the previous file until a record overwrites them.
    fileName_ = fileName;
    cur_.KImage.clear();
    cur_.WellNum.clear();
    cur_.clearWells();
    workList_.clear();
    cur_.test.clear();

    try {
        for (const auto& text : lines)
            line(text);
    } catch (const ConversionError& e) {
        // The rethrow skips everything below, including afterLastLine.
        throw ConversionError(fileName_ + ": " + e.what());
    }

    if (afterLastLine)
        afterLastLine();
    colourLog(1673);
    // This composition runs even when no well record was met, using the cleared wells;
    // Abnormaltemp and the wells are reset only afterwards, so the callback still sees them.
    compose();
    colourLog(1675);
    cur_.Abnormaltemp = false;
    colourLog(1677);
    cur_.clearWells();
}

void Interpreter::line(const std::string& text) {
    colourLog(1014);
    const RecordType type = recordType(text);
    if (type == RecordType::Header)
        header(text);
    if (type == RecordType::Patient)
        patient(text);
    colourLog(1079);
    if (type == RecordType::Order)
        order(text);
    colourLog(1184);
    // prevtest and prevk7type are copied before the result and well handlers overwrite test and
    // K7Type, so they hold the values from before this line; the copies happen for every record
    // type.
    cur_.prevtest = cur_.test;
    if (type == RecordType::Result)
        result(text);
    cur_.prevk7type = cur_.K7Type;
    if (type == RecordType::Manufacturer)
        well(text);
}

void Interpreter::header(const std::string& text) {
    workList_.push_back(text);
    cur_.RDT.clear();
    RecordCursor c(text);
    c.skipPast('|', 4);
    c.skipPast('^', 3);
    cur_.IID = c.takeUpTo('|');
}

void Interpreter::patient(const std::string& text) {
    workList_.push_back(text);
    RecordCursor c(text);
    c.skipPast('|', 2);
    cur_.PID = c.takeUpTo('|');
    c.skipPast('|', 3);
    // The name is read within field 6: a "^" or a blank in a later field of the
    // patient record must not decide how the name splits.
    const std::string nameField = c.takeUpTo('|');
    RecordCursor name(nameField);
    cur_.NP.clear();
    // Examples: "DOE^JOHN" gives NP DOE and PP JOHN; "DOE JOHN" gives DOE and JOHN; "DOE" alone
    // gives an empty NP and PP DOE.
    if (!name.restContains('^')) {
        if (name.restContains(' ')) {
            // The last name of the "last first" form may come as UTF-8; bytes
            // that do not form UTF-8 become U+FFFD.
            std::string lastName = name.takeUpTo(' ');
            cur_.NP = QString::fromUtf8(lastName.data(), qsizetype(lastName.size()))
                          .toUtf8()
                          .toStdString();
            name.skipPast(' ');
        }
    } else {
        cur_.NP = name.takeUpTo('^');
        name.skipPast('^');
    }
    cur_.PP = name.rest();
    c.skipPast('|', 2);
    cur_.BD = birthDate(c.takeUpTo('|'));
    c.skipPast('|');
    cur_.SX = c.takeUpTo('|');
}

void Interpreter::order(const std::string& text) {
    cur_.seqPuits.clear();
    workList_.push_back(text);
    // Each order starts with all three flags down, so no flag passes from one order to the next.
    cur_.Abnormaltemp = false;
    cur_.Orange_Flag = false;
    cur_.ABNORMAL = false;
    RecordCursor c(text);
    c.skipPast('|', 2);
    cur_.OID = c.takeUpTo('|');
    if (auto slash = cur_.OID.find('\\'); slash != std::string::npos)
        cur_.OID[slash] = '+';
    colourLog(1097);
    c.skipPast('|', 2);
    std::string request = c.takeUpTo('|');
    cur_.OREQ = request.substr(0, request.find('^'));
    // When the ID does not decode as a QC specimen, the QC values stay as an earlier order set
    // them.
    if (auto qc = decodeQcSpecimen(cur_.OID, options_.today)) {
        cur_.QCTube = qc->QCTube;
        cur_.QCLot = qc->QCLot;
        cur_.QCperdate = qc->QCperdate;
    }
}

void Interpreter::result(const std::string& text) {
    cur_.Abnormaltemp = false;
    RecordCursor c(text);
    c.skipPast('|', 2);
    std::string testField = c.takeUpTo('|');
    cur_.test = testField.substr(0, testField.find('^'));
    workList_.push_back("test " + cur_.test);
    c.skipPast('|', 4);
    cur_.Field7temp = c.takeUpTo('|');
    c.skipPast('|', 4);
    cur_.Field11temp = c.takeUpTo('|');
    // Both raw fields and both flags are passed by reference, so the validation mode can change
    // Abnormaltemp and Orange_Flag from them.
    applyValidationMode(cur_.Field7temp, cur_.Field11temp, cur_.Abnormaltemp, cur_.Orange_Flag);
    c.skipPast('|', 2);
    cur_.RDTtemp = c.takeUpTo('|');
    c.skipPast('|');
    cur_.jnum = c.rest();
    colourLog(1276);
}

void Interpreter::well(const std::string& text) {
    const bool vision = options_.InstrType == "Vision";

    // The LIS work list: "REV" for a reverse-diluent well, then the cassette line.
    if (containsText(text, "Reverse diluent") && (workList_.empty() || workList_.back() != "REV"))
        workList_.push_back("REV");

    RecordCursor c(text);
    c.skipPast('|', 2);
    c.skipPast('^');
    cur_.Puits = c.takeUpTo('^');
    c.skipPast('^');
    cur_.K7num = c.takeUpTo('^');
    // Example for wells 1, 2 and 3 of cassette K1: the list gets "K7 num K1_1", "K7 num K1_12" and
    // "K7 num K1_123"; a different cassette ID restarts the sequence.
    if (!cur_.previousK7num.empty() && cur_.previousK7num != cur_.K7num)
        cur_.seqPuits.clear();
    cur_.seqPuits += cur_.Puits;
    cur_.previousK7num = cur_.K7num;
    std::string cassetteLine = "K7 num " + cur_.K7num + "_" + cur_.seqPuits;
    if (workList_.empty() || workList_.back() != cassetteLine)
        workList_.push_back(cassetteLine);

    // The image name sits after three more "^" for Vision and after four for other instruments.
    c.skipPast('^', vision ? 3 : 4);
    const std::string newImage = c.takeUpTo('|');
    cur_.K7Type = cassetteType(newImage);

    // The cell number: the character just before the first "^" from field 5 on.
    {
        // A copy of the cursor, so the scan for the cell number does not move c; WellNum changes
        // only when that character is 1 to 6 and a "^" follows.
        RecordCursor cell = c;
        cell.skipPast('|');
        std::string beforeMark = cell.takeUpTo('^');
        if (cell.restContains('^') && !beforeMark.empty() && beforeMark.back() >= '1' &&
            beforeMark.back() <= '6')
            cur_.WellNum = std::string(1, beforeMark.back());
    }

    // Date, flags and validation mode are latched at the first well record met
    // while no date is latched.
    if (cur_.RDT.empty()) {
        // Latching runs before the close below, so a record that opens a new cassette latches
        // nothing into it; RDT is cleared after the composition, and the next well record latches
        // again.
        cur_.RDT = cur_.RDTtemp;
        cur_.ABNORMAL = cur_.Abnormaltemp;
        cur_.Abnormaltemp = false;
        cur_.field11 = cur_.Field11temp;
        cur_.field7 = cur_.Field7temp;
    }

    // A new photograph name closes the open cassette.
    if (!cur_.KImage.empty() && cur_.KImage != newImage) {
        // At this point K7Type already holds the new image's type, while prevk7type still holds
        // the type from before this record.
        colourLog(1327);
        compose();
        colourLog(1331);
        cur_.RDT.clear();
        cur_.clearWells();
    }

    if (containsText(text, "^M^")) {
        // A "^M^" mark turns the orange flag off; the note is written only when the colour log is
        // on.
        cur_.Orange_Flag = false;
        if (options_.colorLog)
            logLine(options_.home / "log" / "log_orange.txt",
                    "Cadre orange non alors cadre rouge " + fileName_);
    }

    c.restart();
    c.skipPast('|', 2);
    const std::string rawName = c.takeUpTo('|');
    c.skipPast('^');
    const std::string wellText = c.takeUpTo('^');
    const int wellNumber = number(wellText);
    // Well numbers outside 1 to 6 are rejected before they index the six-entry arrays.
    if (wellNumber < 1 || wellNumber > 6)
        throw ConversionError("'" + wellText + "' is not a well number from 1 to 6");
    const std::size_t w = static_cast<std::size_t>(wellNumber - 1);

    WellName name = applyWellNameRules(rawName, cur_.OREQ, options_.BagStart, options_.BagLenght);
    cur_.NomTest[w] = name.name;
    cur_.ColorTest[w] = name.colour;
    cur_.WidthTest[w] = nameOffset(name.name.size(), cur_.WidthTest[w]);

    c.skipPast('^');
    cur_.KID = c.takeUpTo('^');
    c.skipPast('^');
    cur_.KLot = shownLot(c.takeUpTo('^'));
    c.skipPast('^', vision ? 2 : 3);
    cur_.KImage = c.takeUpTo('|');
    cur_.prevk7type = cur_.K7Type;
    cur_.K7Type = cassetteType(cur_.KImage);
    // The first cassette takes its own type as its previous type, so the previous type is never
    // empty after a well record.
    if (cur_.prevk7type.empty())
        cur_.prevk7type = cur_.K7Type;

    // Reagent type and lot are read within field 5 and the grades from the start
    // of field 6, so that a reagent field with fewer components than usual can
    // neither swallow nor shift the reaction grade.
    const std::string reagent = recordField(text, 5);
    // An empty or missing field 5 keeps the reagent and lot already stored for this well.
    if (!reagent.empty()) {
        cur_.Cell[w] = fieldComponent(reagent, 1);
        cur_.Cellot[w] = fieldComponent(reagent, 2);
    }

    c.restart();
    c.skipPast('|', 5);
    cur_.ResTest[w] = reactionGradeText(c.takeUpTo('^'));
    cur_.WidthRes[w] = gradeOffset(cur_.ResTest[w].size());
    c.skipPast('^');

    // Without another "^", the second grade, its validation text and its width keep their cleared
    // values.
    if (c.restContains('^')) {
        c.skipPast('^');
        const std::string secondCode = c.takeUpTo('^');
        c.skipPast('^');
        cur_.ValTest[w] = c.rest();
        cur_.ComTest[w] = secondGradeText(secondCode);
        cur_.WidthCom[w] = secondGradeOffset(cur_.ComTest[w].size(), cur_.WidthCom[w]);
    }
}

void Interpreter::compose() {
    if (composeCassette_)
        composeCassette_();
}

int Interpreter::number(const std::string& text) const {
    return toInt(text);
}

void Interpreter::colourLog(int tag) const {
    if (!options_.colorLog)
        return;
    logLine(colourLogFile(options_.home), colourLogLine(std::to_string(tag), cur_, fileName_));
}

} // namespace gelmira
