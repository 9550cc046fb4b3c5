// Any bytes as config.ini or users.ini end in settings and accounts, or in an
// error naming the file: never a crash, and never a value the reader made up.

#include "app/accounts.h"
#include "app/settings_reader.h"
#include "platform/errors.h"
#include "platform/settings.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace gelmira;
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("ini_text_fuzz_" + std::to_string(::getpid()) + ".ini");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        Settings settings;
        readSettings(settings, file);
    } catch (const GelmiraError&) {
    }
    try {
        readAccounts(file);
    } catch (const GelmiraError&) {
    }
    return 0;
}
