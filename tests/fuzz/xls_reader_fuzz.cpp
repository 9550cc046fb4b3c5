// Any bytes given to the workbook reader end in a table or in GelmiraError,
// never in a crash, a hang or a leak of ours.

#include "platform/errors.h"
#include "platform/xls.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path scratchFile() {
    return std::filesystem::temp_directory_path() /
           ("gelmira-xls-fuzz-" + std::to_string(getpid()) + ".xls");
}

} // namespace

// libgsf loses a directory entry (some 200 bytes) when it gives up on some
// damaged compound documents; that is not ours to fix, and would stop every
// run. Its allocations are recorded only as far as GLib (built without frame
// pointers), so the suppression names GLib; we allocate nothing through GLib
// ourselves, and release every libgsf object we are given.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libglib-2.0.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path file = scratchFile();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    try {
        const gelmira::TextTable table = gelmira::readXls(file);
        (void)table.columnCount();
    } catch (const gelmira::GelmiraError&) {
    }
    return 0;
}
