#pragma once

#include "app/station_observer.h"
#include "platform/settings.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <functional>

Q_DECLARE_METATYPE(gelmira::FolderLamp)
Q_DECLARE_METATYPE(gelmira::LampState)
Q_DECLARE_METATYPE(gelmira::Settings)

namespace gelmira {

// The station's observer for a window on another thread: every call, made on
// the station's thread, is re-emitted on this object's thread as a signal
// carrying copies, so a receiver never touches the station's state. Texts
// from files become Unicode here.
class StationSignals : public QObject, public StationObserver {
    Q_OBJECT

public:
    explicit StationSignals(QObject* parent = nullptr);

    void folderLampChanged(FolderLamp which, const LampState& lamp) override;
    void intakeLampChanged(bool on) override;
    void interpretationLampChanged(bool on) override;
    void instrumentLabelChanged(const std::string& text, bool visible) override;
    void iconChanged(const std::filesystem::path& iconFile) override;
    void pauseTextChanged(const std::string& text) override;
    void message(const std::string& text) override;
    void qcErrorButtonChanged(bool lit) override;
    void loginRequested() override;
    void userChanged(const std::string& user) override;
    void settingsChanged(const Settings& settings) override;

private:
    void later(std::function<void()> emission);

signals:
    void folderLamp(gelmira::FolderLamp which, gelmira::LampState lamp, QString hint);
    void intakeLamp(bool on);
    void interpretationLamp(bool on);
    void instrumentLabel(QString text, bool visible);
    void icon(QString iconFile);
    void pauseText(QString text);
    void messageShown(QString text);
    void qcErrorButton(bool lit);
    void loginAsked();
    void user(QString name);
    void settings(gelmira::Settings settings);
};

} // namespace gelmira
