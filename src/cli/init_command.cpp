#include "app/program_folder.h"
#include "cli/cli.h"
#include "platform/errors.h"

#include <cstdio>

namespace gelmira::cli {

namespace fs = std::filesystem;

// init DIR: a new program folder, made before any start-up could run in it.
// --home plays no part: the folder to make is DIR.
int initCommand(const fs::path&, const Arguments& arguments) {
    if (arguments.size() != 1 || arguments[0].empty() || arguments[0].front() == '-') {
        std::fputs("usage: gelmira-cli init DIR\n", stderr);
        return kExitFailed;
    }
    std::error_code ec;
    fs::path dir = fs::absolute(arguments[0], ec);
    if (ec)
        dir = arguments[0];
    try {
        const NewProgramFolder made = makeProgramFolder(dir);
        for (const auto& file : made.written)
            std::printf("written: %s\n", file.string().c_str());
        for (const auto& file : made.kept)
            std::printf("kept as it was: %s\n", file.string().c_str());
        std::printf("\nNext steps in %s:\n"
                    "  1. set the folders in config.ini (at least Source, Images_Source, "
                    "ImageDest);\n"
                    "  2. copy %s to QC_Target.xls and set the real QC targets: start-up "
                    "needs QC_Target.xls;\n"
                    "  3. add the operators' accounts: gelmira-cli --home %s passwd NAME;\n"
                    "  4. check: gelmira-cli --home %s tick\n",
                    dir.string().c_str(), kExampleQcTargetsName, dir.string().c_str(),
                    dir.string().c_str());
        return kExitOk;
    } catch (const GelmiraError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return kExitFailed;
    }
}

} // namespace gelmira::cli
