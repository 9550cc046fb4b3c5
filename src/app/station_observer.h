#pragma once

#include "platform/settings.h"

#include <filesystem>
#include <string>

namespace gelmira {

// The six folder lamps, in the order the tick updates them.
enum class FolderLamp { Source, Dest, ImagesSource, ImageDest, QCDest, QCReportDest };

struct LampState {
    bool enabled = true;
    bool on = false;
    std::string hint;
};

// What the station tells whoever shows it (the window, the command-line tool,
// tests). Called on the station's thread; a window forwards them as queued signals.
// Every method has an empty default so an observer takes only what it shows.
class StationObserver {
public:
    virtual ~StationObserver() = default;
    virtual void folderLampChanged(FolderLamp, const LampState&) {}
    virtual void intakeLampChanged(bool /*on*/) {}
    virtual void interpretationLampChanged(bool /*on*/) {}
    virtual void instrumentLabelChanged(const std::string& /*text*/, bool /*visible*/) {}
    virtual void iconChanged(const std::filesystem::path& /*iconFile*/) {}
    virtual void pauseTextChanged(const std::string& /*text*/) {}
    // An error or notice the operator must acknowledge; the station goes on.
    virtual void message(const std::string& /*text*/) {}
    virtual void qcErrorButtonChanged(bool /*lit*/) {}
    virtual void loginRequested() {}
    virtual void userChanged(const std::string& /*user*/) {}
    // The settings as the tick (or start-up) has just read them.
    virtual void settingsChanged(const Settings&) {}
};

} // namespace gelmira
