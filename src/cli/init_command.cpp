/*
 * Makes a new program folder with makeProgramFolder, prints each file written and each file kept
 * unchanged, then prints the next steps with the folder's path. Its table entry uses
 * Locking::None, so no station starts up first.
 */
#include "app/program_folder.h"
#include "cli/cli.h"
#include "platform/errors.h"

namespace gelmira::cli {

namespace fs = std::filesystem;

// init DIR: a new program folder, made before any start-up could run in it.
// --home plays no part: the folder to make is DIR.
int initCommand(Context& context, const Arguments& arguments) {
    // Exactly one word, neither empty nor starting with '-', so an option is never taken for DIR.
    if (arguments.size() != 1 || arguments[0].empty() || arguments[0].front() == '-') {
        context.err.line("usage: gelmira-cli init DIR");
        return kExitFailed;
    }
    std::error_code ec;
    // If absolute fails, the word is used as given, relative to the current directory.
    fs::path dir = fs::absolute(arguments[0], ec);
    if (ec)
        dir = arguments[0];
    try {
        const NewProgramFolder made = makeProgramFolder(dir);
        for (const auto& file : made.written)
            context.out.line("written: " + file.string());
        for (const auto& file : made.kept)
            context.out.line("kept as it was: " + file.string());
        const std::string folder = dir.string();
        context.out.line("\nNext steps in " + folder + ":\n" +
                         "  1. set the folders in config.ini (at least Source, Images_Source, "
                         "ImageDest);\n" +
                         "  2. copy " + kExampleQcTargetsName +
                         " to QC_Target.xls and set the real QC targets: start-up needs "
                         "QC_Target.xls;\n" +
                         "  3. add the operators' accounts: gelmira-cli --home " + folder +
                         " passwd NAME;\n" + "  4. check: gelmira-cli --home " + folder + " tick");
        return kExitOk;
    } catch (const GelmiraError& e) {
        context.err.line(e.what());
        return kExitFailed;
    }
}

} // namespace gelmira::cli
