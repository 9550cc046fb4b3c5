#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace gelmira {

// The values of config.ini under the names of their keys, plus the derived
// values. Plain data, read by every module; app/ reads it from the file at
// start-up and at every tick. Folder values are kept as written; use
// folder() to turn one into a path of this platform.
struct Settings {
    std::filesystem::path home; // the program's folder: config files, logs, Dest, Dest2

    // [Main]
    std::string User_IP;
    std::string Starting_delay = "5";
    std::string Environ_messages;
    std::string QC_messages;
    std::string Source;
    std::string Prefix = "UP";
    int BagStart = 6;
    int BagLenght = 9;
    std::string Extension = "tra";
    std::string Dest = "\\Dest";
    std::string Dest2 = "\\Dest2";
    std::string Dest_Valorigen;
    std::string QCDest;
    std::string QCReportDest;
    std::string Images_Source;
    std::string ImageDest;
    std::string keepimagedays = "0";
    std::string InstrType = "Vision";
    std::string InfoToLis;
    std::string InfoToLisPrefix;
    std::string ResizeFactor = "100";
    std::string ResizedImageDest;
    std::string keepimagepath;
    std::string GDPRFile = "NO";
    std::string ImageFormat = "jpg";
    int Cycle = 30000;   // milliseconds
    int Timeout = 30000; // milliseconds
    std::string Language = "fr";
    int QCPerDelay = 7;
    std::string ByDay = "NO";
    std::string Sort_Letter;
    std::string color_log = "NO";
    std::string UNCRoot = "/mnt"; // where UNC shares are mounted on Linux

    // [Multi]
    std::string instrCount;
    std::array<std::string, 5> traVision;
    std::array<std::string, 5> imagesVision;

    // Derived
    int instrnumber = 0; // keeps its value when instrCount is empty
    std::vector<std::string> instrumentResultFolders;
    std::vector<std::string> instrumentImageFolders;

    // A configured folder as a path of this platform ("\" and "/" separate,
    // UNC paths mapped under UNCRoot).
    std::filesystem::path folder(const std::string& configured) const;
    std::filesystem::path destFolder() const;                          // home + Dest
    std::filesystem::path dest2Folder() const;                         // home + Dest2
    std::filesystem::path homeFile(const std::string& relative) const; // e.g. "QC/log.txt"

    static bool isOn(const std::string& switchValue) { return switchValue == "YES"; }

    bool operator==(const Settings&) const = default;
};

} // namespace gelmira
