#pragma once

// A laboratory in a temporary folder: an instrument's export and photograph
// folders, the picture, QC-picture, LIS and identification-export folders, and
// a program folder whose config.ini names them all. Results come with real
// cassette photographs.

#include "app_fixture.h"
#include "fixtures/cassette_photo.h"
#include "images/picture.h"
#include "platform/files.h"
#include "platform/xls.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace gelmira::test {

// A cassette photograph as the instrument takes it (white, its full size),
// encoded once for every test.
inline const std::string& photographBytes() {
    static const std::string bytes =
        encodeJpeg(fixtures::plainPhoto(1632, 2818, Qt::white)).toStdString();
    return bytes;
}

// The QC sample of tube 1 whose "Anti-A" column must reach 9: its grade 4 fails.
inline constexpr const char* kQcSample = "QC104566AB1234";

struct Lab : HomeFolder {
    std::filesystem::path photos = folder("photos");
    std::filesystem::path pictures = folder("pictures");
    std::filesystem::path qcPictures = folder("qc-pictures");
    std::filesystem::path lis = folder("lis");
    std::filesystem::path valorigen = folder("valorigen");
    std::string imagesSource; // Images_Source as written in config.ini; empty: `photos`

    explicit Lab(const std::string& extra = "") {
        TextTable targets;
        std::vector<std::string> titles(11, ""), tube1(11, "0");
        titles.push_back("Anti-A");
        tube1.push_back("9");
        targets.appendRow(titles);
        targets.appendRow(tube1);
        writeXls(home / "QC_Target.xls", targets);
        config(extra);
    }

    void config(const std::string& extra) {
        HomeFolder::config(
            "Images_Source=" + (imagesSource.empty() ? photos.string() : imagesSource) +
            "\nImageDest=" + pictures.string() + "\nQCDest=" + qcPictures.string() +
            "\nInfoToLis=" + lis.string() + "\n" + extra);
    }

    // A result of sample `specimen` with one cassette per photograph name,
    // two wells each.
    static std::vector<std::string> resultLines(const std::string& specimen,
                                                const std::vector<std::string>& images) {
        std::vector<std::string> lines{hLine(), pLine(), oLine(specimen), rLine(1)};
        int seq = 1;
        for (size_t k = 0; k < images.size(); ++k)
            for (int w = 1; w <= 2; ++w) {
                Well well;
                well.seq = seq++;
                well.well = std::to_string(w);
                well.cassette = "K" + std::to_string(100 + k) + specimen;
                well.image = images[k];
                lines.push_back(mLine(well));
            }
        lines.push_back(lLine());
        return lines;
    }

    std::filesystem::path result(const std::string& name, const std::string& specimen,
                                 const std::vector<std::string>& images) {
        const auto file = source / name;
        writeLines(file, resultLines(specimen, images));
        return file;
    }

    void photograph(const std::string& name) { writeFile(photos / name, photographBytes()); }

    // Every file under `folder` (relative name -> bytes), hidden files left out.
    static std::vector<std::pair<std::string, std::string>>
    filesUnder(const std::filesystem::path& folder) {
        std::vector<std::pair<std::string, std::string>> files;
        std::error_code ec;
        for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (!it->is_regular_file() || it->path().filename().string()[0] == '.')
                continue;
            files.emplace_back(it->path().lexically_relative(folder).string(),
                               readFile(it->path()));
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    // The lines of a log without their leading time stamp ("dd/MM/yyyy hh:nn:ss "),
    // sorted.
    static std::vector<std::string> linesWithoutTime(const std::filesystem::path& log) {
        std::vector<std::string> lines;
        if (!std::filesystem::exists(log))
            return lines;
        for (std::string line : readLines(log)) {
            if (line.size() > 19 && line[2] == '/' && line[13] == ':')
                line = line.substr(19);
            lines.push_back(line);
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }
};

} // namespace gelmira::test
