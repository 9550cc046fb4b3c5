#include "app/station_signals.h"

#include "platform/paths.h"
#include "platform/text.h"

namespace gelmira {

StationSignals::StationSignals(QObject* parent) : QObject(parent) {
    qRegisterMetaType<FolderLamp>();
    qRegisterMetaType<LampState>();
    qRegisterMetaType<Settings>();
}

void StationSignals::folderLampChanged(FolderLamp which, const LampState& lamp) {
    emit folderLamp(which, lamp, decodeText(lamp.hint));
}

void StationSignals::intakeLampChanged(bool on) {
    emit intakeLamp(on);
}

void StationSignals::interpretationLampChanged(bool on) {
    emit interpretationLamp(on);
}

void StationSignals::instrumentLabelChanged(const std::string& text, bool visible) {
    emit instrumentLabel(decodeText(text), visible);
}

void StationSignals::iconChanged(const std::filesystem::path& iconFile) {
    emit icon(toQString(iconFile));
}

void StationSignals::pauseTextChanged(const std::string& text) {
    emit pauseText(decodeText(text));
}

void StationSignals::message(const std::string& text) {
    emit messageShown(decodeText(text));
}

void StationSignals::qcErrorButtonChanged(bool lit) {
    emit qcErrorButton(lit);
}

void StationSignals::loginRequested() {
    emit loginAsked();
}

void StationSignals::userChanged(const std::string& name) {
    emit user(decodeText(name));
}

void StationSignals::settingsChanged(const Settings& value) {
    emit settings(value);
}

} // namespace gelmira
