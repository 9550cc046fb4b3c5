/*
 * Builds fixed user-facing strings: the language-dependent close request and disclaimer texts, the
 * version caption and the flags help.
 */
#include "ui/main_window/desk_texts.h"

#include "gelmira_version.h"

#include <QStringList>

namespace gelmira {

// Only the exact codes fr and nl are recognised; any other value, including an empty one, yields
// English.
QString closeRequestText(const QString& language) {
    if (language == QLatin1String("fr"))
        return QStringLiteral("Ne pas fermer, merci.");
    if (language == QLatin1String("nl"))
        return QStringLiteral("Niet sluiten, bedankt");
    return QStringLiteral("Do not close, please");
}

QString disclaimerText(const QString& language) {
    // The heading is a run of spaces, the exclamation marks and ATTENTION, joined by fixed runs of
    // spaces.
    const QString head = QString(24, ' ') + QStringLiteral("! ! !") + QString(4, ' ') +
                         QStringLiteral("ATTENTION") + QString(5, ' ') + QStringLiteral("! ! !");
    // Each language then adds its own run of spaces before the body; French uses a shorter run
    // than Dutch and English.
    if (language == QLatin1String("fr"))
        return head + QString(24, ' ') +
               QStringLiteral("L'utilisation du logiciel est sous l'entière responsabilité de "
                              "l'utilisateur final. En cliquant sur OK vous acceptez cette "
                              "responsabilité.");
    if (language == QLatin1String("nl"))
        return head + QString(31, ' ') +
               QStringLiteral("Het gebruik van de software is uitsluitend de verantwoordelijkheid "
                              "van de eindgebruiker. Door op OK te klikken, accepteert u deze "
                              "verantwoordelijkheid.");
    return head + QString(31, ' ') +
           QStringLiteral("The use of the software is the sole responsibility of the end user. By "
                          "clicking OK you accept this responsibility.");
}

QString versionCaption() {
    // GELMIRA_VERSION must expand to a string literal for QStringLiteral to accept it.
    return QStringLiteral("Gelmira Ver.") + QStringLiteral(GELMIRA_VERSION);
}

QString flagsHelpText() {
    // Each entry is one flag line of the help, shown in this order.
    const QStringList lines = {
        QStringLiteral("FLAGS:"),
        QStringLiteral("M: The result has been entered manually or one of the well results has "
                       "been modified manually."),
        QStringLiteral("Q: Out of QC. The test included at least one reagent or Cassette whose "
                       "periodic QC test is overdue. "),
        QStringLiteral("S: Out of maintenance service.There is an overdue maintenance task. "),
        QStringLiteral("T: Test mode. This result was simulated by the instrument."),
        QStringLiteral("X: Errors from the imaging system"),
        QStringLiteral("E: Temperature/Humidity sensor reading out of the notification range"),
        QStringLiteral("I: Indeterminate results (no match from the AD)"),
        QStringLiteral("F: User defined protocol"),
        QStringLiteral("C: Discrepant result"),
        QStringLiteral("P: Above/below positive reaction threshold"),
        QStringLiteral("NA: Result expired"),
        QStringLiteral("R: Result expired for a result that has been entered manuallyLED1: tra "
                       "SourceLED3: Images Source"),
    };
    // Joined with CR LF and no trailing separator, so n entries give n-1 line breaks.
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace gelmira
