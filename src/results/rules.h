#pragma once

#include <QDate>
#include <optional>
#include <string>
#include <string_view>

namespace gelmira {

// The vocabulary that turns raw well records into what a picture and the QC log
// show. Every table lives in rules.cpp as data.

// Colour text ("$" and blue, green, red in hex) of a well by its name; names
// outside the table are white.
std::string wellColour(std::string_view wellName);

// A well name after the rewrites, with the colour chosen on the way.
struct WellName {
    std::string name;   // as stored in NomTest
    std::string colour; // as stored in ColorTest
};

// "C3b,C3d" becomes "C3b C3d"; the colour is chosen by that name; "=B" bag
// numbers are cut to bagLength characters from bagStart (1-based); the
// "PANEL COOMBS" and "PANEL FICINE" profiles prefix "Coombs-" or "Ficine-" to
// what follows the first "-".
WellName applyWellNameRules(std::string_view rawName, std::string_view OREQ, int bagStart,
                            int bagLength);

// The text of a grade code for the reaction grade: empty counts as 0, one
// leading "-" is dropped, codes outside the table give "?". Throws
// ConversionError when the code is not a whole number.
std::string reactionGradeText(std::string_view code);

// The same for the second grade: one leading "-" is dropped, codes outside the
// table give the number itself. An empty code is a ConversionError.
std::string secondGradeText(std::string_view code);

// Horizontal offsets of a text in its well column by the text's length. For
// lengths of 11 or more the name and second-grade offsets keep `current`,
// the grade offset becomes "0".
std::string nameOffset(std::size_t length, const std::string& current);
std::string gradeOffset(std::size_t length);
std::string secondGradeOffset(std::size_t length, const std::string& current);

// The cassette lot as shown: the lot without its last two characters and the
// letter of the code formed by its characters from the 4th on. A lot shorter
// than 4 characters has no code and shows "?". Throws ConversionError when the
// code is not a whole number.
std::string shownLot(std::string_view lot);

// What a QC specimen ID says about its tube, lot and expiry.
struct QcSpecimen {
    std::string QCTube, QCLot, QCperdate;
};

// True for a specimen ID of exactly 14 characters containing "QC" and neither
// a blank nor "-".
bool isQcSpecimen(std::string_view OID);

// Decodes a QC specimen ID; nothing for other samples. `today` gives the decade
// of the expiry year. Throws ConversionError when the day count (or the digits
// around it) or the year digit is not a number.
std::optional<QcSpecimen> decodeQcSpecimen(std::string_view OID, const QDate& today);

// Whether an R record was validated automatically (its operator field contains
// "Automati").
bool validatedAutomatically(std::string_view Field11temp);

// The flags an R record sets: a result not validated automatically is abnormal,
// and when its flags contain "M" the orange frame is on only for flags exactly "M".
void applyValidationMode(std::string_view Field7temp, std::string_view Field11temp,
                         bool& Abnormaltemp, bool& Orange_Flag);

} // namespace gelmira
