// Any work list run through the LIS upload's passes, in the order the upload
// runs them, ends in a list that still starts with its header line and holds
// only record lines after the terminator is added: never a crash or an endless
// loop (a test name holding the sample and request text once looped).

#include "lis/lis_upload.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace gelmira;
    if (size == 0)
        return 0;
    // The first byte says how many of the lines are picture names.
    const size_t pictureCount = data[0] % 8;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> lines = splitLines(bytes);
    std::vector<std::string> pictures;
    while (pictures.size() < pictureCount && !lines.empty()) {
        pictures.push_back(lines.back());
        lines.pop_back();
    }
    LisWorkList list{"H|header"};
    list.insert(list.end(), lines.begin(), lines.end());

    markReverseDiluent(list);
    removeEmptyLines(list);
    placePictures(list, pictures);
    removeEmptyAndRevLines(list);
    removeRepeatedLines(list);
    addTestLinePerPicture(list);
    makeImageRecords(list, "20260601120000", "1");
    keepRecordLines(list);
    if (list.empty() || list.front() != "H|header" || list.back() != "L||")
        std::abort();
    return 0;
}
