// Any bytes given to the record check end in a yes or a no: never a crash, a
// hang or a read past a line's end, however the separators and well numbers fall.

#include "app/intake.h"
#include "platform/files.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    gelmira::recordCheckPasses(gelmira::splitLines(bytes));
    return 0;
}
