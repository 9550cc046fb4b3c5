#pragma once

#include "platform/settings.h"
#include "platform/text_table.h"
#include "results/current_result.h"

#include <QByteArray>
#include <QDate>
#include <QImage>
#include <filesystem>
#include <string>

namespace gelmira {

// Well numbers (1-6) of the wells that hold a test name, ascending: "1235".
std::string pictureNumber(const CurrentResult& current);

// OID + sort letter + "_" + OREQ + "_" + KID + "_" + picnum + ".JPG", made safe
// to use as one file name.
std::string patientPictureName(const CurrentResult& current, const std::string& sortLetter);

// The same without the sort letter.
std::string qcPictureName(const CurrentResult& current);

// The folder of a day in the per-day layout: yyyy-MM-dd.
std::string dayFolderName(const QDate& day);

// The validation text starts with "Automati" ("Automatique", "Automatic").
bool validatedAutomatically(const std::string& Validant);

// Sets `sort_letter` for a picture of cassette type `prevk7type`: off unless
// Sort_Letter is "YES"; the last matching row of the sort table gives the
// letter of its column C ("?" when that cell is empty); no match keeps the
// previous letter; the result always holds a "_" ("_" + letter, or "_" alone).
void lookupSortLetter(const std::string& Sort_Letter, const TextTable& Sort_Pic_grid,
                      const std::string& prevk7type, std::string& sort_letter);

// Reads a BMP photograph and writes it as a JPEG of quality 90, replacing an
// existing file. Throws GelmiraError naming the file that failed.
void convertBmpToJpeg(const std::filesystem::path& bmp, const std::filesystem::path& jpg);

// The converted Autovue photograph laid out like a Vision one: 1632 x 2818,
// its upper half moved to rows 107-874, its lower half to rows 1567-2334,
// white above and between.
QImage rebandAutovue(const QImage& converted);

// Writes a picture file (replacing one of the same name) so that it is never
// seen half-written.
void writePicture(const std::filesystem::path& file, const QByteArray& jpeg);

// Moves every picture of ImageDest and of its "to check" folder into
// ResizedImageDest (and its "to check" folder), scaled to ResizeFactor
// percent. Does nothing when ResizeFactor is "100" or ResizedImageDest is not
// set. A picture that cannot be read or decoded stays in place and is named
// once per run in log/log.txt; the others are resized. Throws (and leaves the
// picture in place) when a picture cannot be written, or when ResizeFactor is
// not a positive whole number.
void resizeFiledPictures(const Settings& settings);

} // namespace gelmira
