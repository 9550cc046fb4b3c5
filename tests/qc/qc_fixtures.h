#pragma once

// The QC result the QC tests share: the sample QC cassette read as tube 1 of
// lot L2405 on instrument 2 on 02/03/2024 at 09:30:15, with the given tests
// and grades.

#include "fixtures/sample_cassette.h"

#include <string>

namespace gelmira::test {

inline CurrentResult gradedQcCassette(const std::string& kid, const WellTexts& tests,
                                      const WellTexts& grades) {
    CurrentResult r = fixtures::qcCassette();
    r.IID = "2";
    r.OID = "12QC345678901X";
    r.QCLot = "L2405";
    r.QCperdate = "30/06/2024";
    r.QCTube = "1";
    r.KID = kid;
    r.KLot = "A12";
    r.RDT = "20240302093015";
    r.NomTest = tests;
    r.ResTest = grades;
    return r;
}

} // namespace gelmira::test
