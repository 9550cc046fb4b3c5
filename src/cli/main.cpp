// gelmira-cli: the station without a window, for headless service, scheduled
// jobs, diagnosis and tests.
#include "cli/cli.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace gelmira;

// Qt's notices about its own environment (no runtime folder on a headless
// machine) are not the station's business; everything else passes.
void filterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text.contains(QLatin1String("XDG_RUNTIME_DIR")))
        return;
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toLocal8Bit().constData());
}

void printUsage(std::FILE* to) {
    std::fputs("usage: gelmira-cli [--home DIR] COMMAND [ARGUMENTS]\n\n"
               "The program's folder (config.ini, logs, Dest ...) is the executable's folder\n"
               "unless --home names another one.\n\ncommands:\n",
               to);
    for (const auto& command : cli::commands())
        std::fprintf(to, "  %-34s %s\n", command.usage, command.summary);
}

} // namespace

int main(int argc, char** argv) {
    // No display needed, whatever the environment says.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(filterQtMessages);
    // The command line is ours alone: Qt sees only the program name, so an
    // option such as "-platform" can neither switch the display on nor vanish.
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);

    std::vector<std::string> words(argv + 1, argv + argc);
    fs::path home;
    size_t i = 0;
    for (; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--home") {
            if (i + 1 >= words.size()) {
                printUsage(stderr);
                return cli::kExitFailed;
            }
            home = words[++i];
        } else if (word.rfind("--home=", 0) == 0) {
            home = word.substr(7);
        } else if (word == "-h" || word == "--help") {
            printUsage(stdout);
            return cli::kExitOk;
        } else {
            break;
        }
    }
    if (i >= words.size()) {
        printUsage(stderr);
        return cli::kExitFailed;
    }
    const cli::Command* command = cli::findCommand(words[i]);
    if (!command) {
        std::fprintf(stderr, "gelmira-cli: unknown command '%s'\n", words[i].c_str());
        printUsage(stderr);
        return cli::kExitFailed;
    }
    cli::Arguments arguments(words.begin() + long(i) + 1, words.end());

    if (home.empty())
        home = fromQString(QCoreApplication::applicationDirPath());
    std::error_code ec;
    fs::path absoluteHome = fs::absolute(home, ec);
    if (!ec)
        home = absoluteHome;

    return cli::launch(home, *command, arguments);
}
