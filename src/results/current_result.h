#pragma once

#include <array>
#include <string>
#include <vector>

namespace gelmira {

using WellTexts = std::array<std::string, 6>; // index = well number - 1

// The result being processed. Written by the interpretation walk; read by
// picture composition and filing, the QC log and the LIS upload. All texts are
// the 8-bit bytes of the result file (decodeText() turns them into Unicode).
struct CurrentResult {
    // Sample values (H, P and O records; valid for the whole file)
    std::string IID, PID, NP, PP, BD, SX, OID, OREQ;
    std::string QCTube, QCLot, QCperdate;

    // Values of the latest R record
    std::string test, prevtest, Field7temp, Field11temp, RDTtemp, jnum;
    bool Abnormaltemp = false;

    // Cassette values (M records)
    std::string KID, KLot, KImage, K7Type, prevk7type, K7num, Puits, seqPuits, WellNum;
    std::string previousK7num; // cassette ID of the previous well record, kept across files
    std::string rebuiltK7; // cassette ID of the last well record the rebuild listed (colour log)

    // Latched cassette state
    std::string RDT, field7, field11;
    bool ABNORMAL = false;
    bool Orange_Flag = false;

    // Per-well values
    WellTexts NomTest, ResTest, ComTest, ValTest, Cell, Cellot;
    WellTexts ColorTest, WidthTest, WidthRes, WidthCom;

    // Empties the per-well arrays to their cleared values.
    void clearWells() {
        NomTest = ResTest = ComTest = ValTest = Cell = Cellot = WellTexts{};
        ColorTest.fill("$FFFFFF");
        WidthTest.fill("0");
        WidthRes.fill("0");
        WidthCom.fill("0");
    }

    CurrentResult() { clearWells(); }
};

// The LIS work list: ordered text lines written by interpretation and turned
// into the upload file by the LIS upload. Reading past its end gives "".
using LisWorkList = std::vector<std::string>;

} // namespace gelmira
