/*
 * Turns each StationObserver call, made on the station's thread, into a queued call on this
 * object's thread that emits the matching Qt signal. Each override captures its arguments by value
 * in a lambda handed to later, so the emission runs on copies after the station's call has
 * returned. Texts are converted to QString by decodeText or toQString. The constructor registers
 * the custom types the signals carry, so that queued emissions can carry them.
 */
#include "app/station_signals.h"

#include "platform/paths.h"
#include "platform/text.h"

namespace gelmira {

// Emits on this object's thread, in the order the station called.
void StationSignals::later(std::function<void()> emission) {
    // Qt::QueuedConnection posts the functor to this object's event loop even when the caller is
    // on the same thread, so an emission never runs inside the station's call.
    QMetaObject::invokeMethod(this, std::move(emission), Qt::QueuedConnection);
}

StationSignals::StationSignals(QObject* parent) : QObject(parent) {
    qRegisterMetaType<FolderLamp>();
    qRegisterMetaType<LampState>();
    qRegisterMetaType<Settings>();
}

void StationSignals::folderLampChanged(FolderLamp which, const LampState& lamp) {
    // The hint is decoded here, on the station's thread. The other texts are decoded inside the
    // lambda, when it runs.
    later(
        [this, which, lamp, hint = decodeText(lamp.hint)] { emit folderLamp(which, lamp, hint); });
}

void StationSignals::intakeLampChanged(bool on) {
    later([=, this] { emit intakeLamp(on); });
}

void StationSignals::interpretationLampChanged(bool on) {
    later([=, this] { emit interpretationLamp(on); });
}

void StationSignals::instrumentLabelChanged(const std::string& text, bool visible) {
    later([=, this] { emit instrumentLabel(decodeText(text), visible); });
}

void StationSignals::iconChanged(const std::filesystem::path& iconFile) {
    // The path becomes a QString at call time, so the lambda holds no std::filesystem::path.
    later([this, file = toQString(iconFile)] { emit icon(file); });
}

void StationSignals::pauseTextChanged(const std::string& text) {
    later([=, this] { emit pauseText(decodeText(text)); });
}

void StationSignals::message(const std::string& text) {
    later([=, this] { emit messageShown(decodeText(text)); });
}

void StationSignals::qcErrorButtonChanged(bool lit) {
    later([=, this] { emit qcErrorButton(lit); });
}

void StationSignals::loginRequested() {
    later([=, this] { emit loginAsked(); });
}

void StationSignals::userChanged(const std::string& name) {
    later([=, this] { emit user(decodeText(name)); });
}

void StationSignals::settingsChanged(const Settings& value) {
    later([this, value] { emit settings(value); });
}

} // namespace gelmira
