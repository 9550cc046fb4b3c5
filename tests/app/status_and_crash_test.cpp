// gelmira-cli status, and a real `gelmira-cli run` killed at random moments:
// what it made must equal what an uninterrupted run makes.
#include "lab_fixture.h"
#include "platform/clock.h"
#include "platform/files.h"

#include <QThread>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

namespace gelmira {
namespace {

using namespace test;
namespace fs = std::filesystem;

TEST(StatusCommand, ShowsFoldersPollingWaitingFailedAndQcWithoutWritingAnything) {
    Lab lab;
    // Only QCReportDest is set, to a folder that is never made, so its line shows off.
    lab.config("QCReportDest=" + (lab.dir / "reports").string() + "\n");
    // With the photos folder removed, Images_Source shows off; Dest also shows off since nothing
    // here creates it.
    fs::remove(lab.photos);
    // Waiting reads 2 with just this file in the source folder and the working copy under Work
    // present.
    writeFile(lab.source / "UP7.tra", "H|being written");
    fs::create_directories(lab.home / "Work" / "1");
    writeFile(lab.home / "Work" / "1" / "UP6.tra", "a working copy");
    writeFile(lab.home / "Failed" / "UP2.tra", "as the instrument wrote it");
    // The reason file beside the failed result supplies the text after its name, shown without the
    // CRLF.
    writeFile(lab.home / "Failed" / ".UP2.tra.reason", "corrupt file\r\n");
    const std::string today = shortDate(QDate::currentDate());
    // Two of the three lines carry today's date, so the count for today is 2; the line from
    // another day is left out.
    writeFile(lab.home / "QC" / "QC_NOK_log.txt",
              today + " 10:00:00 QC out of range !\r\n01/01/2001 10:00:00 QC out of range !\r\n" +
                  today + " 11:00:00 QC out of range !\r\n");
    // Every file with its bytes before the command, compared afterwards to show that status writes
    // nothing.
    const auto before = Lab::filesUnder(lab.dir.path());

    const CliResult status = lab.cli({"status"});
    EXPECT_EQ(status.exitCode, 0) << status.err;
    EXPECT_EQ(status.out, "Source: on " + lab.source.string() + "\n" + "Dest: off " +
                              (lab.home / "Dest").string() + "\n" + "Images_Source: off " +
                              lab.photos.string() + "\n" + "ImageDest: on " +
                              lab.pictures.string() + "\n" + "QCDest: on " +
                              lab.qcPictures.string() + "\n" + "QCReportDest: off " +
                              (lab.dir / "reports").string() + "\n" +
                              "Polling: stopped\n"
                              "Waiting: 2\n"
                              "Failed: 1\n"
                              "  UP2.tra: corrupt file\n"
                              "QC out of range today: 2\n");
    EXPECT_EQ(Lab::filesUnder(lab.dir.path()), before) << "nothing written";
    // No log folder either: status reports without running a start-up.
    EXPECT_FALSE(fs::exists(lab.home / "log")) << "no start-up ran";
}

// The outputs of a run that a person or the LIS would see, with the times of
// day taken out of the logs.
struct Outputs {
    // Each folder as name and bytes pairs, and the logs as lines with the time of day removed, so
    // runs at different moments compare equal.
    std::vector<std::pair<std::string, std::string>> pictures, qcPictures, uploads, exports, dest,
        dest2, failed;
    std::vector<std::string> qcLog, nokLog, pictureLog, corruptLog;

    explicit Outputs(const Lab& lab) {
        pictures = Lab::filesUnder(lab.pictures);
        qcPictures = Lab::filesUnder(lab.qcPictures);
        uploads = Lab::filesUnder(lab.lis);
        exports = Lab::filesUnder(lab.valorigen);
        dest = Lab::filesUnder(lab.home / "Dest");
        dest2 = Lab::filesUnder(lab.home / "Dest2");
        failed = Lab::filesUnder(lab.home / "Failed");
        qcLog = Lab::linesWithoutTime(lab.home / "QC" / "log.txt");
        nokLog = Lab::linesWithoutTime(lab.home / "QC" / "QC_NOK_log.txt");
        pictureLog = Lab::linesWithoutTime(lab.home / "log.txt");
        corruptLog = Lab::linesWithoutTime(lab.home / "log" / "log.txt");
    }
    // The defaulted comparison checks every member in order.
    bool operator==(const Outputs&) const = default;
};

// Names with sizes only, so a failed comparison prints a readable list instead of whole files.
std::vector<std::string> names(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::string> out;
    for (const auto& [name, bytes] : files)
        out.push_back(name + " (" + std::to_string(bytes.size()) + " bytes)");
    return out;
}

// Results of patients, a QC sample out of range, a positive antibody screen,
// a corrupt file, each with its photographs.
void fillLab(Lab& lab) {
    // Cycle is 300 seconds, far longer than the longest wait of 2500 ms before a kill.
    lab.config("Cycle=300\nDest_Valorigen=" + lab.valorigen.string() + "\n");
    fs::copy_file(testData("export/Base.txt"), lab.home / "Base.txt");
    // Six patient results; the even ones have two photographs, nine photographs in all.
    for (int i = 1; i <= 6; ++i) {
        const std::string n = std::to_string(i);
        std::vector<std::string> images{"IMG" + n + "1AB.jpg"};
        if (i % 2 == 0)
            images.push_back("IMG" + n + "2CD.jpg");
        lab.result("UP" + n + ".tra", "S00" + n, images);
        for (const auto& image : images)
            lab.photograph(image);
    }
    lab.result("UP7.tra", kQcSample, {"IMG71AB.jpg"});
    lab.photograph("IMG71AB.jpg");
    fs::copy_file(testData("export/UP_screen_pos.tra"), lab.source / "UP8.tra");
    for (const char* image : {"11220003ABD0100.jpg", "11220004ASC0100.jpg"})
        lab.photograph(image);
    // A corrupt result made by adding a field separator to its second line; its photograph is
    // never written.
    auto corrupt = Lab::resultLines("S009", {"IMG91AB.jpg"});
    corrupt[1] += "|";
    writeLines(lab.source / "UP9.tra", corrupt);
}

bool allHandled(const Lab& lab) {
    // Handled means nothing in the source folder, nothing under Work and no .tra file left in
    // Dest.
    return listFiles(lab.source, "*").empty() && Lab::filesUnder(lab.home / "Work").empty() &&
           listFiles(lab.home / "Dest", "*.tra").empty();
}

// Ticks until every result is handled (the photographs are all there).
void finish(const Lab& lab) {
    // Up to ten rounds of tick -n 3; the assertion fails if work is still left after them.
    for (int round = 0; round < 10 && !allHandled(lab); ++round)
        lab.cli({"tick", "-n", "3"});
    ASSERT_TRUE(allHandled(lab));
}

// How many times the crash test kills the service: a few in the suite, more
// with GELMIRA_CRASH_KILLS=N.
int killsWanted() {
    if (const char* wanted = std::getenv("GELMIRA_CRASH_KILLS"))
        return std::max(1, std::atoi(wanted));
    return 4;
}

TEST(CrashConsistency, AServiceKilledAtRandomMomentsMakesTheOutputsOfAnUninterruptedRun) {
    Lab uninterrupted;
    fillLab(uninterrupted);
    finish(uninterrupted);
    const Outputs expected(uninterrupted);
    ASSERT_EQ(expected.uploads.size(), 7u) << ::testing::PrintToString(names(expected.uploads));
    ASSERT_EQ(expected.nokLog.size(), 2u) << "both wells of the QC sample fail";
    ASSERT_EQ(expected.exports.size(), 1u);
    ASSERT_EQ(expected.failed.size(), 1u);

    // Seeded from random_device, so each run kills at different moments.
    std::mt19937 random(std::random_device{}());
    // Each kill comes 100 to 2500 ms after the service is launched.
    std::uniform_int_distribution<int> moment(100, 2500);
    const int wanted = killsWanted();
    int kills = 0, rounds = 0;
    // Every round refills the lab, so that each one has work to be killed in.
    while (kills < wanted) {
        Lab lab;
        fillLab(lab);
        ++rounds;
        while (!allHandled(lab) && kills < wanted) {
            CliProcess service({"--home", q(lab.home), "run"});
            QThread::msleep(moment(random));
            // A service that already ended by itself is not counted as killed.
            if (service.running()) {
                service.signal(SIGKILL);
                ++kills;
            }
            // Waits up to 10 seconds for the process to end before the next launch on the same
            // lab.
            service.waitForEnd(std::chrono::seconds(10));
        }
        // Whatever the kills left is completed with plain ticks before the outputs are compared.
        finish(lab);
        const Outputs got(lab);
        EXPECT_EQ(names(got.pictures), names(expected.pictures));
        EXPECT_EQ(got.pictures, expected.pictures);
        EXPECT_EQ(got.qcPictures, expected.qcPictures);
        EXPECT_EQ(names(got.uploads), names(expected.uploads));
        EXPECT_EQ(got.uploads, expected.uploads);
        EXPECT_EQ(got.exports, expected.exports);
        EXPECT_EQ(names(got.dest), names(expected.dest));
        EXPECT_EQ(names(got.dest2), names(expected.dest2));
        EXPECT_EQ(got.dest2, expected.dest2);
        EXPECT_EQ(got.failed, expected.failed);
        EXPECT_EQ(got.qcLog, expected.qcLog);
        EXPECT_EQ(got.nokLog, expected.nokLog);
        EXPECT_EQ(got.pictureLog, expected.pictureLog);
        EXPECT_EQ(got.corruptLog, expected.corruptLog);
        // After a failing round the loop stops, so one mismatch is not buried under more rounds.
        if (::testing::Test::HasFailure())
            break;
    }
    std::printf("crash test: %d kills over %d rounds, outputs equal to an uninterrupted run\n",
                kills, rounds);
}

} // namespace
} // namespace gelmira
