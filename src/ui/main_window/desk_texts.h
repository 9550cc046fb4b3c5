#pragma once

#include <QString>

namespace gelmira {

// The desk's own texts that depend on the configured Language ("fr", "nl",
// anything else English).
QString closeRequestText(const QString& language);
QString disclaimerText(const QString& language);

// "Gelmira Ver." and the program's version.
QString versionCaption();

// The flags help of the menu "Flags", lines separated by CR LF.
QString flagsHelpText();

inline const QString kCloseConfirmation = QStringLiteral("You confirm to close the application?");

} // namespace gelmira
