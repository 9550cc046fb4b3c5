// The intake's hand-over to the LIS upload: which folders it uses, what it
// leaves in the station's state.
#include "app/pipeline.h"
#include "platform/files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace gelmira {
namespace {

using test::readFile;
using test::writeFile;

struct LisStation {
    test::TempDir dir;
    StationState state;

    LisStation() {
        Settings& s = state.settings;
        s.home = dir / "home";
        s.ImageDest = (dir / "images").string();
        s.InfoToLis = (dir / "lis").string();
        s.InfoToLisPrefix = "GL";
        for (const char* folder : {"home", "images", "lis"})
            fs::create_directories(dir / folder);
        writeFile(dir / "images" / "S1_XM_5001_1.JPG", "jpeg");
        state.current.OID = "S1";
        state.current.KID = "5001";
        state.current.RDTtemp = "20260312101200";
        state.current.jnum = "AX21034";
        state.workList = {"H|\\^&", "P|1|PAT1", "O|1|S1||XM", "test XM", "K7 num 5001_1"};
    }
    std::string upload() const { return readFile(dir / "lis" / "GLS1_0.UPL"); }
};

TEST(PipelineLis, PicturesAreSearchedInTheResizedFolderWhenOneIsSet) {
    struct Case {
        const char* resized;
        const char* picture; // field 4 of the image record
    };
    // With ResizeFactor 100 nothing is moved to the resized folder, so a
    // configured one holds no picture and the cassette line is sent.
    const Case cases[] = {{"", "S1_XM_5001_1.JPG"}, {"resized", "K7 num 5001_1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resized);
        LisStation station;
        if (*c.resized) {
            station.state.settings.ResizedImageDest = (station.dir / c.resized).string();
            fs::create_directories(station.dir / c.resized);
        }
        uploadResultToLis(station.state);
        EXPECT_EQ(station.upload(), "H|\\^&\r\nP|1|PAT1\r\nO|1|S1||XM\r\nR|1|IMXM1|" +
                                        std::string(c.picture) +
                                        "|||||F||Automatic||20260312101200|AX21034\r\nL||\r\n");
        EXPECT_TRUE(station.state.workList.empty());
        EXPECT_EQ(station.state.current.KID, "5001_1");
        EXPECT_TRUE(fileExists(station.dir / "home" / "Glims_log.xls"));
    }
}

TEST(PipelineLis, NothingIsWrittenWithoutLisFolder) {
    LisStation station;
    station.state.settings.InfoToLis.clear();
    uploadResultToLis(station.state);
    EXPECT_TRUE(fs::is_empty(station.dir / "lis"));
    EXPECT_FALSE(fileExists(station.dir / "home" / "Glims_log.xls"));
}

} // namespace
} // namespace gelmira
