#pragma once

#include "app/station_state.h"
#include "platform/errors.h"
#include "platform/output_record.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace gelmira {

// What the record check made of a result file as the instrument wrote it.
enum class ResultVerdict {
    Accepted, // handled: every output made
    NoResult, // no result record: nothing to handle
    Corrupt,  // a record with the wrong number of fields or a bad well number
};

// What the handling of one result remembers from one attempt to the next. This
// base class remembers nothing and makes every output at once, as a file handled
// by hand is handled in one go; the intake keeps a record of each working copy.
class ResultProgress : public OutputRecord {
public:
    // The record check's verdict on the file as the instrument wrote it.
    virtual std::optional<ResultVerdict> verdict() const { return verdict_; }
    virtual void setVerdict(ResultVerdict verdict) { verdict_ = verdict; }
    // Whether the file has been rebuilt; it is rebuilt once.
    virtual bool rebuilt() const { return rebuilt_; }
    virtual void setRebuilt() { rebuilt_ = true; }
    // True while a photograph missing from its reachable folder is waited for.
    virtual bool waitForPhotographs() const { return false; }
    // Called before each attempt, so that it starts from the values the first
    // one started from (the sort letter and cassette type one result passes on).
    virtual void beginAttempt(StationState&) {}

private:
    std::optional<ResultVerdict> verdict_;
    bool rebuilt_ = false;
};

// An error that makes a result wait rather than count against it: a folder that
// cannot be reached, a photograph not there yet.
class ResultWaits : public GelmiraError {
public:
    using GelmiraError::GelmiraError;
};

// Sees every composition of a cassette: `before` with the current result as it
// stands, `after` with the picture files that composition wrote.
struct CassetteWatch {
    std::function<void(const CurrentResult&)> before;
    std::function<void(const std::vector<std::filesystem::path>&)> after;
};

// The one handling of one result file, used by the intake for its working copy
// and by the command line for a file named by hand: the record check on the
// file as it stands, the rebuild in place, then (for an accepted file) the walk
// with the composition and filing of every cassette and its QC recording, and
// the LIS upload when configured. Steps that `progress` says were done are not
// done again. Nothing is deleted: what becomes of the file is the caller's
// business. Throws ResultWaits when a folder the result needs cannot be reached
// or a photograph is still awaited. A ConversionError comes only from the
// result's own data (the walk); a value that is not a number in a setting or a
// table met while making the outputs ends the handling as a GelmiraError.
ResultVerdict handleResultFile(StationState& state, const std::filesystem::path& file,
                               ResultProgress& progress, const CassetteWatch& watch = {});

// A folder a result needs: when configured, it must be reachable. Throws
// ResultWaits naming it otherwise.
void requireFolder(const Settings& settings, const char* key, const std::string& value);

// The folders checked before anything is made for a result (the photographs),
// and before a cassette's picture is made (QCDest for a QC result, ImageDest
// and the resized folder for a patient's).
void checkResultFolders(const Settings& settings);
void checkPictureFolders(const Settings& settings, const CurrentResult& current);

} // namespace gelmira
