/*
 * Stores a copy of some bytes under a file name in a folder without overwriting other contents,
 * numbering the name (_2, _3 ...) when it is taken. keepCopy walks the series from numberedName,
 * returning a file that already holds the bytes or writing the first free name. holdsBytes checks
 * the contents both while probing and after the write.
 */
#include "platform/kept_copy.h"

#include "platform/errors.h"
#include "platform/files.h"

#include <cctype>

namespace gelmira {

namespace fs = std::filesystem;

namespace {

std::pair<std::string, std::string> stemAndExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    // A dot at the start marks a hidden name, not an extension, so ".tra" stays whole and its
    // number goes at its end.
    if (dot == std::string::npos || dot == 0)
        return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

// The bytes of a file, or nothing when it cannot be read.
bool holdsBytes(const fs::path& file, std::string_view bytes) {
    std::error_code ec;
    // A symbolic link never counts as the copy, and a size mismatch rejects a file before any
    // read.
    if (!fs::is_regular_file(fs::symlink_status(file, ec)) ||
        fs::file_size(file, ec) != bytes.size() || ec)
        return false;
    try {
        return readFileBytes(file) == bytes;
    } catch (const GelmiraError&) {
        return false;
    }
}

} // namespace

std::string numberedName(const std::string& name, int n) {
    if (n <= 1)
        return name;
    const auto [stem, extension] = stemAndExtension(name);
    return stem + "_" + std::to_string(n) + extension;
}

std::string unnumberedName(const std::string& name) {
    const auto [stem, extension] = stemAndExtension(name);
    const size_t underscore = stem.rfind('_');
    // "A_.tra" has nothing after its underscore and stays as it is.
    if (underscore == std::string::npos || underscore + 1 == stem.size())
        return name;
    for (size_t i = underscore + 1; i < stem.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(stem[i])))
            return name;
    return stem.substr(0, underscore) + extension;
}

fs::path keepCopy(const fs::path& folder, const std::string& name, std::string_view bytes) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        throw GelmiraError("Cannot keep a copy of " + name + " in " + folder.string() +
                           ": the folder does not exist");
    fs::path target;
    // The search stops at the first free name, so a matching file further up the series, past a
    // gap, is not found.
    for (int n = 1; n <= kMaxNumberedNames && target.empty(); ++n) {
        const fs::path candidate = folder / numberedName(name, n);
        if (!fs::exists(fs::symlink_status(candidate, ec)))
            target = candidate;
        else if (holdsBytes(candidate, bytes))
            return candidate;
    }
    if (target.empty())
        throw GelmiraError("Cannot keep a copy of " + name + " in " + folder.string() +
                           ": no free name up to " + numberedName(name, kMaxNumberedNames));
    writeFileAtomically(target, bytes);
    if (!holdsBytes(target, bytes))
        throw GelmiraError("Cannot keep a copy of " + name + " in " + folder.string() + ": " +
                           target.filename().string() + " does not read back as written");
    return target;
}

} // namespace gelmira
