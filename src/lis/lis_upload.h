#pragma once

#include "platform/text_table.h"
#include "results/current_result.h"

#include <QDateTime>
#include <filesystem>
#include <string>
#include <vector>

namespace gelmira {

// The LIS upload turns the work list of an interpreted result into the upload
// file that names the picture of every test, and keeps the seven-day picture
// log that numbers crossmatch and identification pictures. Each pass below
// works on the work list in place (index 0, the H line, is never touched) and
// can be used on its own.

// The picture files of the sample: for every "K7 num" line, from the last to
// the second line, the files named OID*_<key>*.jpg (letter case ignored) in
// the picture folder, where key is the text after "K7 num ". Sorted without
// regard to case, without repeats. `firstKey` receives the key of the first
// cassette line of the list (the last one searched), untouched when there is none.
std::vector<std::string> collectPictures(const LisWorkList& list,
                                         const std::filesystem::path& pictureFolder,
                                         const std::string& OID, std::string* firstKey = nullptr);

// A test line followed within two lines by "REV" becomes the reverse-diluent
// test ("REV" before the first "^" of the line, else at its end); the line
// after it is emptied.
void markReverseDiluent(LisWorkList& list);

// Removes every empty line from index 1 on.
void removeEmptyLines(LisWorkList& list);

// Every cassette line ("K7 num " + key) whose key is found (after "_") in a
// picture name is replaced by that name; the last matching picture wins.
// Returns the cassette lines that kept no picture.
std::vector<std::string> placePictures(LisWorkList& list, const std::vector<std::string>& pictures);

// Removes every line from index 1 on that is empty or "REV".
void removeEmptyAndRevLines(LisWorkList& list);

// Removes a line equal to the one before it (from index 2 on).
void removeRepeatedLines(LisWorkList& list);

// Consecutive pictures of the same sample and request after one test line
// each get their own copy of that test line.
void addTestLinePerPicture(LisWorkList& list);

// Each test line becomes the image record of the line after it:
// "R|" n "|IM" test "|" picture "|||||F||Automatic||" RDTtemp "|" jnum,
// numbered 1, 2 ... A record that already exists is not made twice.
void makeImageRecords(LisWorkList& list, const std::string& RDTtemp, const std::string& jnum);

// Appends "L||" and keeps only line 0 and the lines holding a record
// ("H|", "P|", "O|", "R|", "M|" or "L|" anywhere in the line).
void keepRecordLines(LisWorkList& list);

// The picture log (Glims_log.xls): OID, Test, JPG, Index, Date; row 0 the header.
namespace picture_log {
enum Column : size_t { OID = 0, Test = 1, JPG = 2, Index = 3, Date = 4 };

// Drops the data rows whose date lies more than 7 days before `now`, and sets the header row.
void purge(TextTable& log, const QDateTime& now);
// One row per image record of a logged kind (the numbered kinds and PanelEluat),
// with the sample of the O line before it, no index and `today`.
void addRows(TextTable& log, const LisWorkList& list, const QDate& today);
// Keeps only the oldest row of each picture.
void dropRepeatedPictures(TextTable& log);
// Gives each row without index the next number of its sample (rows of one
// sample that follow each other), or 1. Throws ConversionError for an index
// that is not a whole number.
void numberRows(TextTable& log);
} // namespace picture_log

// Writes the picture's index from the log after the kind of every numbered
// record ("IMXM" with index 2 becomes "IMXM2").
void numberRecords(LisWorkList& list, const TextTable& log);

// Where the upload reads and writes.
struct LisUploadPaths {
    std::filesystem::path pictureFolder; // ResizedImageDest when set, else ImageDest
    std::filesystem::path infoToLis;     // the LIS exchange folder
    std::string prefix;                  // InfoToLisPrefix
    std::filesystem::path pictureLog;    // Glims_log.xls in the program's folder
    std::filesystem::path logFile;       // log.txt in the program's folder
};

struct LisUploadResult {
    std::filesystem::path uploadFile;
    LisWorkList lines;    // what was written
    std::string firstKey; // the cassette key of the first "K7 num" line
    std::vector<std::string> pictures;
};

// The whole upload of one result: the passes above, the picture log, and the
// upload file prefix + OID + "_" + k + ".UPL" with the smallest free k, created
// without ever replacing a file. `list` is not changed. Throws GelmiraError
// (naming the file or folder) when the picture log cannot be read or numbered
// or the LIS folder cannot be written; nothing is written then.
LisUploadResult writeLisUpload(const LisWorkList& list, const std::string& OID,
                               const std::string& RDTtemp, const std::string& jnum,
                               const LisUploadPaths& paths, const QDateTime& now);

// Creates prefix + OID + "_" + k + ".UPL" in `folder` with the smallest k for
// which no such file exists, atomically and without replacing a file that
// another writer created meanwhile. Returns the file written.
std::filesystem::path writeUploadFile(const std::filesystem::path& folder,
                                      const std::string& prefix, const std::string& OID,
                                      const std::string& bytes);

} // namespace gelmira
