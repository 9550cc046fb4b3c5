#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace gelmira {

// The n-th name of a series: n = 1 is the name itself, then "<stem>_2<ext>",
// "<stem>_3<ext>" ... ("UP12.tra" -> "UP12_2.tra").
std::string numberedName(const std::string& name, int n);

// The name without a "_<number>" that numberedName added ("UP12_3.tra" ->
// "UP12.tra"); any other name as it is.
std::string unnumberedName(const std::string& name);

// How far the search for a free numbered name goes before it gives up.
inline constexpr int kMaxNumberedNames = 10000;

// Keeps a copy of `bytes` in `folder` under `name`. A file there that already
// holds exactly these bytes (under the name or one of its numbered names)
// counts as the copy; when the name is taken by other bytes the copy gets the
// first free numbered name. The copy is written aside, synced, renamed into
// place and read back before this returns. Returns the file holding the copy;
// throws GelmiraError naming the file and the reason when it cannot be made.
std::filesystem::path keepCopy(const std::filesystem::path& folder, const std::string& name,
                               std::string_view bytes);

} // namespace gelmira
