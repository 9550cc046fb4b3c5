// gelmira-cli status: what the station's folders, results and QC look like,
// read without start-up, without the lock and without writing anything.
#include "app/instance_lock.h"
#include "app/result_queue.h"
#include "app/settings_reader.h"
#include "cli/cli.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/folder_reach.h"
#include "platform/text.h"

#ifdef _WIN32
#include <QFileInfo>
#else
#include <unistd.h>
#endif

namespace gelmira::cli {

namespace {

namespace fs = std::filesystem;

// Whether a new file could be made in the folder, asked without making one.
bool takesNewFiles(const fs::path& folder) {
#ifdef _WIN32
    return QFileInfo(QString::fromStdWString(folder.native())).isWritable();
#else
    return ::access(folder.c_str(), W_OK) == 0;
#endif
}

// "on <path>", "off <path>", "disabled <path>" or "not set", by the lamp rule.
std::string folderState(const Settings& s, const std::string& configured, const fs::path& path) {
    if (path.empty())
        return "not set";
    std::error_code ec;
    const bool reachable =
        configured.empty() ? fs::is_directory(path, ec) : folderReachable(s, configured);
    const char* state = !reachable ? "off" : takesNewFiles(path) ? "on" : "disabled";
    return std::string(state) + " " + path.string();
}

int countToday(const fs::path& log) {
    const std::string today = shortDate(QDate::currentDate());
    int count = 0;
    try {
        for (const std::string& line : readLines(log))
            if (line == today || startsWith(line, today + " "))
                ++count;
    } catch (const std::exception&) {
        // No out-of-range log yet.
    }
    return count;
}

} // namespace

int statusCommand(Context& context, const Arguments& arguments) {
    if (!arguments.empty())
        return usageError(context, "status");
    const auto print = [&context](const std::string& line) { context.out.line(line); };
    Settings s;
    s.home = context.home;
    try {
        readSettings(s);
    } catch (const std::exception& e) {
        context.err.line(e.what());
        return kExitFailed;
    }
    const std::pair<const char*, const std::string*> folders[] = {
        {"Source", &s.Source},       {"Dest", nullptr},     {"Images_Source", &s.Images_Source},
        {"ImageDest", &s.ImageDest}, {"QCDest", &s.QCDest}, {"QCReportDest", &s.QCReportDest},
    };
    for (const auto& [key, value] : folders) {
        const fs::path path = value ? s.folder(*value) : s.destFolder();
        print(std::string(key) + ": " + folderState(s, value ? *value : std::string(), path));
    }
    print(std::string("Polling: ") + (pollerRunning(s.home) ? "running" : "stopped"));
    const ResultQueue queue = listResultQueue(s);
    print("Waiting: " + std::to_string(queue.waiting.size()));
    print("Failed: " + std::to_string(queue.failed.size()));
    for (const QueuedResult& failed : queue.failed)
        print("  " + failed.name + ": " + failed.reason);
    print("QC out of range today: " + std::to_string(countToday(s.homeFile("QC/QC_NOK_log.txt"))));
    return kExitOk;
}

} // namespace gelmira::cli
