#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace gelmira {

namespace fs = std::filesystem;

// The system's own words for an error number ("No space left on device").
std::string systemReason(int error);

// "<what> <file>: <the system's reason>", the form of every file error.
std::string fileError(std::string_view what, const fs::path& file, int error);

// The whole file as bytes. Throws GelmiraError naming the file and the
// system's reason when it cannot be read.
std::string readFileBytes(const fs::path& file);

// The same for callers that word the error themselves: 0 when read, else the
// system's error number.
int readFileBytes(const fs::path& file, std::string& bytes);

// Splits 8-bit text into lines; CR LF, LF and CR alone all end a line, a UTF-8
// byte-order mark at the start is dropped. A last line without an ending counts.
std::vector<std::string> splitLines(std::string_view bytes);
// The same lines as views into `bytes`, for big files read once.
std::vector<std::string_view> splitLineViews(std::string_view bytes);

// readFileBytes + splitLines.
std::vector<std::string> readLines(const fs::path& file);

// Joins lines, each followed by CR LF.
std::string joinLinesCrLf(const std::vector<std::string>& lines);

// Writes the bytes to a hidden temporary file in the same folder, syncs it and
// renames it over `file`, so a crash or a full disk never leaves `file` empty
// or half-written: on failure the previous file stays whole and the temporary
// file is gone. Throws GelmiraError naming the file and the system's reason.
void writeFileAtomically(const fs::path& file, std::string_view bytes);

// Appends the bytes to `file` (created when missing) and syncs it. When the
// write fails (disk full ...) the file is cut back to what it held, so no half
// line stays. Throws GelmiraError naming the file and the system's reason.
void appendToFile(const fs::path& file, std::string_view bytes);

// ".<name>.<unique>.tmp" beside `file`: hidden, and matched by no reader's
// pattern ("*.tra", "*.jpg", "*.UPL"). The first call for a folder removes the
// temporary files there that an ended process left more than an hour ago.
fs::path hiddenTempFile(const fs::path& file);

// Writes the bytes to hiddenTempFile(file), synced, and returns that
// temporary file. Throws GelmiraError naming `file` and the reason.
fs::path writeHiddenTempFile(const fs::path& file, std::string_view bytes);

// Gives the whole file `temp` the name `target` unless that name is taken:
// true when done, false (and `temp` left) when `target` exists. Never
// replaces a file, also not one another writer created a moment before.
bool claimFreeName(const fs::path& temp, const fs::path& target);

// Writes the bytes as a new file under the first free name among
// folder/nameFor(first) ... folder/nameFor(last): it appears whole (a hidden
// temporary file first, synced) and never replaces a file. Returns the file
// written; throws GelmiraError naming the folder when every name is taken, or
// the file and the system's reason when it cannot be written.
fs::path writeNewFile(const fs::path& folder, const std::function<std::string(int)>& nameFor,
                      int first, int last, std::string_view bytes);

// The first of folder/nameFor(first) ... folder/nameFor(last) that does not
// exist. The search is bounded: throws GelmiraError naming the folder when
// every name is taken.
fs::path firstFreeName(const fs::path& folder, const std::function<std::string(int)>& nameFor,
                       int first, int last);

// "*" any run of characters, "?" any one; letters match without regard to case.
bool matchesWildcard(std::string_view name, std::string_view pattern);

// Files (not folders) directly in `dir` whose names match the wildcard pattern
// ("*" and "?"), without regard to letter case, sorted by name. A missing or
// unreadable folder gives an empty list.
std::vector<fs::path> listFiles(const fs::path& dir, std::string_view pattern);

// The file named `name` in `dir`, found without regard to letter case as the
// instruments' home platform does; the exact name wins. Empty when there is none.
fs::path findFileIgnoringCase(const fs::path& dir, std::string_view name);

// True when `file` exists and is not a folder.
bool fileExists(const fs::path& file);

// Copies without overwriting: false (and nothing changed) when `to` exists or
// the copy fails. `to` appears whole or not at all: the bytes go to a hidden
// temporary file first, synced, then take its name.
bool copyFileNoOverwrite(const fs::path& from, const fs::path& to);

// Creates an empty file unless a file of that name exists; true when created.
// Reports nothing else: the first write to the file reports a failure.
bool createFileIfMissing(const fs::path& file);

// Throws GelmiraError "Cannot write to folder <folder>: <reason>" unless a
// file can be created in `folder` now (it exists, is not read-only nor full).
void checkWritableFolder(const fs::path& folder);

// Deletes a file; one that is already gone is no error. Throws GelmiraError
// "Cannot delete file <file>: <reason>" otherwise.
void removeFile(const fs::path& file);

// Deletes a file, reporting nothing.
bool removeFileQuietly(const fs::path& file);

} // namespace gelmira
