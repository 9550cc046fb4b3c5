#include "app/settings_reader.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

#include <INIReader.h>
#include <limits>

namespace gelmira {

namespace {

class ConfigFile {
public:
    explicit ConfigFile(const std::filesystem::path& file)
        : text_(iniFileText(file)), reader_(text_.data(), text_.size()) {}

    // The value of a key, or `fallback` when the key is absent. inih already
    // lower-cases section and key names and trims values; a key given twice
    // keeps its first value.
    std::string text(const char* section, const char* key, const std::string& fallback) const {
        if (!reader_.HasValue(section, key))
            return fallback;
        return iniValue(reader_.Get(section, key, fallback));
    }

    int whole(const char* section, const char* key, const std::string& fallback) const {
        std::string value = text(section, key, fallback);
        return toWhole(key, value);
    }

    static int toWhole(const char* key, const std::string& value) {
        try {
            return toInt(value);
        } catch (const ConversionError& e) {
            throw ConversionError(std::string(e.what()) + " (config.ini, key " + key + ")");
        }
    }

private:
    std::string text_;
    INIReader reader_;
};

// Seconds as written in the file, held in milliseconds.
int milliseconds(const char* key, int seconds, const std::string& written) {
    constexpr int limit = std::numeric_limits<int>::max() / 1000;
    if (seconds > limit || seconds < -limit)
        throw ConversionError("'" + written + "' is not a valid integer value (config.ini, key " +
                              key + ")");
    return seconds * 1000;
}

} // namespace

std::string iniFileText(const std::filesystem::path& file) {
    // inih as built here reads at most this many characters of a line and takes
    // the rest as a line of its own.
    constexpr size_t kLongestLine = 198;
    std::string bytes;
    try {
        bytes = readFileBytes(file);
    } catch (const GelmiraError&) {
        return {}; // a missing or unreadable file: every key takes its default
    }
    std::string text;
    int number = 0;
    for (const std::string& line : splitLines(bytes)) {
        ++number;
        // A key written with blanks before it is still a key (inih would take
        // the line as the continuation of the value above it).
        std::string_view rest(line);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
        // A comment of any length is no line of the reader's at all.
        if (!rest.empty() && (rest.front() == ';' || rest.front() == '#'))
            rest = {};
        if (rest.size() > kLongestLine)
            throw GelmiraError(file.filename().string() + ", line " + std::to_string(number) +
                               ": a line longer than " + std::to_string(kLongestLine) +
                               " characters cannot be read");
        text.append(rest);
        text.push_back('\n');
    }
    return text;
}

std::string iniValue(std::string raw) {
    if (auto newline = raw.find('\n'); newline != std::string::npos)
        raw.erase(newline);
    std::string value = trim(raw);
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == '"' || value.front() == '\''))
        value = value.substr(1, value.size() - 2);
    return value;
}

void readSettings(Settings& settings, const std::filesystem::path& configFile) {
    const ConfigFile ini(configFile);
    const Settings defaults;
    Settings s;
    s.home = settings.home;
    s.instrnumber = settings.instrnumber;

    auto main = [&](const char* key, const std::string& fallback) {
        return ini.text("Main", key, fallback);
    };

    s.User_IP = main("User_IP", defaults.User_IP);
    s.Starting_delay = main("Starting_delay", defaults.Starting_delay);
    s.Environ_messages = main("Environ_messages", defaults.Environ_messages);
    s.QC_messages = main("QC_messages", defaults.QC_messages);
    s.Source = main("Source", defaults.Source);
    s.Prefix = main("Prefix", defaults.Prefix);
    s.BagStart = ini.whole("Main", "BagStart", "6");
    s.BagLenght = ini.whole("Main", "BagLenght", "9");
    s.Extension = main("Extension", defaults.Extension);
    s.Dest = main("Dest", defaults.Dest);
    s.Dest2 = main("Dest2", defaults.Dest2);
    s.Dest_Valorigen = main("Dest_Valorigen", defaults.Dest_Valorigen);
    s.QCDest = main("QCDest", defaults.QCDest);
    s.QCReportDest = main("QCReportDest", defaults.QCReportDest);
    s.Images_Source = main("Images_Source", defaults.Images_Source);
    s.ImageDest = main("ImageDest", defaults.ImageDest);
    s.keepimagedays = main("keepimagedays", defaults.keepimagedays);
    s.InstrType = main("InstrType", defaults.InstrType);
    s.InfoToLis = main("InfoToLis", defaults.InfoToLis);
    s.InfoToLisPrefix = main("InfoToLisPrefix", defaults.InfoToLisPrefix);
    s.ResizeFactor = main("ResizeFactor", defaults.ResizeFactor);
    s.ResizedImageDest = main("ResizedImageDest", defaults.ResizedImageDest);
    s.keepimagepath = main("keepimagepath", defaults.keepimagepath);
    s.GDPRFile = main("GDPRFile", defaults.GDPRFile);
    s.ImageFormat = main("ImageFormat", defaults.ImageFormat);
    {
        std::string written = main("Cycle", "30");
        s.Cycle = milliseconds("Cycle", ConfigFile::toWhole("Cycle", written), written);
    }
    {
        std::string written = main("Timeout", "30");
        s.Timeout = milliseconds("Timeout", ConfigFile::toWhole("Timeout", written), written);
    }
    s.Language = main("Language", defaults.Language);
    s.QCPerDelay = ini.whole("Main", "QCPerDelay", "7");
    s.ByDay = main("ByDay", defaults.ByDay);
    s.Sort_Letter = main("Sort_Letter", defaults.Sort_Letter);
    s.color_log = main("color_log", defaults.color_log);
    s.UNCRoot = main("UNCRoot", defaults.UNCRoot);

    s.instrCount = ini.text("Multi", "instrCount", "");
    for (size_t i = 0; i < 5; ++i) {
        std::string n = std::to_string(i + 1);
        s.traVision[i] = ini.text("Multi", ("traVision" + n).c_str(), "");
        s.imagesVision[i] = ini.text("Multi", ("imagesVision" + n).c_str(), "");
    }
    if (!s.instrCount.empty())
        s.instrnumber = ConfigFile::toWhole("instrCount", s.instrCount);

    // The two lists are built independently: a gap in one shifts only that list.
    if (s.instrnumber > 0) {
        for (const auto& folder : s.traVision)
            if (!folder.empty())
                s.instrumentResultFolders.push_back(folder);
        for (const auto& folder : s.imagesVision)
            if (!folder.empty())
                s.instrumentImageFolders.push_back(folder);
    }

    settings = std::move(s);
}

void readSettings(Settings& settings) {
    readSettings(settings, settings.home / "config.ini");
}

} // namespace gelmira
