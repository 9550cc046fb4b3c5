/*
 * Makes a new program folder from three built-in texts: a commented config.ini, an empty users.ini
 * and an example QC target workbook. Each file is written whole to a hidden temporary file beside
 * its final name and then moved to that name only if the name is still free, so an existing file
 * is never overwritten or left half-written. config.ini is placed last and its presence marks a
 * finished folder, which lets an interrupted init be run again: files already placed are kept and
 * the rest are added.
 */
#include "app/program_folder.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/xls.h"

#include <functional>
#include <system_error>

namespace gelmira {

namespace fs = std::filesystem;

// The text is fixed: it reads no settings, so it stays the same for every folder.
std::string commentedConfigIni() {
    // A raw string: the backslashes in the text are literal, and each line ends in a bare newline.
    return R"(; config.ini: the settings of Gelmira for this program folder.
;
; Gelmira reads this file at start-up and again at the start of every polling tick:
; a change applies from the next tick on. color_log, Sort_Letter, the language of the
; start-up texts and the creation of ResizedImageDest are acted on at start only:
; restart Gelmira after changing those.
;
; How to read this file:
; - A line beginning with ";" is a comment. Every key is listed below, commented out,
;   with its default value: a key that is absent takes its default. To set a key,
;   remove the ";" in front of it and write its value after "=".
; - A key written with nothing after "=" has the empty value, which is not always its
;   default (Prefix= takes no file at all).
; - Section and key names are read without regard to letter case; blanks around a
;   value do not count.
; - Folders are used as written. "\" and "/" both separate folder names. A Windows
;   share "\\host\share\path" is looked for under UNCRoot, as /mnt/host/share/path.
; - A switch is on only when its value is exactly YES.
; - A number is a whole number; one that is not stops start-up, or the tick, with a
;   message naming the key.

[Main]

; ---- The instrument (one analyser; for several, see [Multi] below) ----

; The instrument's export folder, searched for result files at every tick.
;Source=

; The instrument's cassette-photo folder.
;Images_Source=

; Instrument family, Vision or Autovue: decides where the cassette photos are looked up.
;InstrType=Vision

; A result file is taken only when its name begins with this text.
;Prefix=UP

; Extension of the result files, without the dot.
;Extension=tra

; ---- Copies of the result files (both folders are under this program folder) ----

; Receives an untouched copy of every accepted result file; the antibody-screen export
; reads it. Copies are deleted after 7 days.
;Dest=\Dest

; Receives the copies that the antibody-screen export has handled; deleted after 7 days.
;Dest2=\Dest2

; ---- Pictures ----

; Folder for the annotated result pictures. The pictures of results the instrument
; did not validate also go into its subfolder "to check".
;ImageDest=

; YES: the patient pictures go into one folder per day under ImageDest, and are not
; resized.
;ByDay=NO

; Folder the resized patient pictures move on to; it has a subfolder "to check".
; Both are created at start.
;ResizedImageDest=

; Scale of the resized pictures, in percent.
;ResizeFactor=100

; YES: a sort letter, looked up by cassette type in Sort_Pic.xls (which must then be in
; this folder), goes into the picture names. Read at start only.
;Sort_Letter=

; Folder whose files older than keepimagedays days are deleted at every tick;
; empty: nothing is deleted.
;keepimagepath=

; Age in days beyond which the files in keepimagepath are deleted; 0: none is.
;keepimagedays=0

; Folder for the QC pictures, one subfolder per instrument.
;QCDest=

; ---- LIS upload ----

; Folder for the upload files that give the LIS the pictures of each result;
; empty: no upload files.
;InfoToLis=

; Text at the start of the name of each upload file.
;InfoToLisPrefix=

; ---- Quality control ----

; Folder for the QC reports (PDF and xls).
;QCReportDest=

; Window, in days, of the expired-QC-lot search.
;QCPerDelay=7

; Network name of the workstation that receives the QC alert file in its shared folder
; "Alertes" (\\<name>\Alertes\Message.txt, found under UNCRoot); empty: no alert
; workstation.
;User_IP=

; ---- Antibody-screen export ----

; Folder for the XML documents of positive antibody screens (made from Base.txt in this
; folder); a folder here switches the export on, empty switches it off.
;Dest_Valorigen=

; ---- Result interpretation ----

; Where the blood-bag number starts (1 = first character) in a well name beginning
; with "=B".
;BagStart=6

; Length of that blood-bag number (the key is spelled so).
;BagLenght=9

; Anything but NO: the rebuild of each result file writes one line per well record
; into trace.log in this folder.
;GDPRFile=NO

; YES: diagnostic logs of the frame colours in log/color_log.txt and log/log_orange.txt.
; Read at start only.
;color_log=NO

; ---- Running ----

; Seconds between two polling ticks; 0: one tick, then polling stops.
;Cycle=30

; Seconds without keyboard or mouse input after which the QC audit view closes and
; polling resumes (the operator desk only).
;Timeout=30

; Language of the operator texts and of the picture texts: fr, nl, anything else
; English.
;Language=fr

; Where the Windows shares are mounted: "\\host\share\path" is read as
; <UNCRoot>/host/share/path, and such a folder counts as reachable only while its
; share is mounted there.
;UNCRoot=/mnt

; ---- Read and not used (kept for files written for earlier versions) ----

;Starting_delay=5
;Environ_messages=
;QC_messages=
;ImageFormat=jpg

[Multi]

; Several instruments. When instrCount is a number greater than 0, every tick handles
; each instrument in turn with its own folders, instead of Source and Images_Source.
; Only the folders that are set count, in order: with instrCount=2 and only traVision1
; and traVision3 set, the second instrument uses traVision3. A change of instrCount
; applies at the next tick; removing it keeps the last count until a restart.

; Number of instruments (at most 5 have folders); empty: one instrument, [Main] Source.
;instrCount=

; Export folder (result files) of instrument 1 to 5.
;traVision1=
;traVision2=
;traVision3=
;traVision4=
;traVision5=

; Cassette-photo folder of instrument 1 to 5.
;imagesVision1=
;imagesVision2=
;imagesVision3=
;imagesVision4=
;imagesVision5=
)";
}

// Starts with usercount=0 and no useri or pwi pairs, so a login matches nothing until an account
// is added.
std::string emptyUsersIni() {
    return R"(; users.ini: the operator accounts of the Gelmira desk.
;
; Add or change an account with "gelmira-cli passwd NAME", which stores the password as
; a hash. Written by hand, account i (counted from 0) is the pair useri= and pwi=, and
; usercount= says how many there are; a plain-text password is read as well.
; Read again when it has changed: a new account or password works without a restart.

[Main]
usercount=0
)";
}

// Five rows of fifteen columns: the title row and tubes 1 to 4.
TextTable exampleQcTargets() {
    TextTable table;
    // Columns A to H describe the tube (B is the label the "Set QC" panel shows),
    // I to K are the screening cells judged together by the screening-cell check,
    // from L on each title is the beginning of the test names it judges.
    table.appendRow({"Tube", "QC sample", "Maker", "Reference", "Lot", "Expiry", "", "",
                     "0.8-Surg1", "0.8-Surg2", "0.8-Surg3", "Anti-A", "Anti-B", "Anti-D", "Ctrl"});
    // Targets: "0" the reaction must be negative, n at least grade n.
    table.appendRow({"1", "QC1 A RhD+", "", "", "", "", "", "", "0", "0", "0", "3", "0", "3", "0"});
    // Tube 2 expects every reaction negative.
    table.appendRow({"2", "QC2 O RhD-", "", "", "", "", "", "", "0", "0", "0", "0", "0", "0", "0"});
    // Tube 3 expects screening cell 1 at least grade 1, cell 2 negative, cell 3 at least grade 2,
    // and every other test negative.
    table.appendRow(
        {"3", "QC3 screening", "", "", "", "", "", "", "1", "0", "2", "0", "0", "0", "0"});
    // Tube 4 expects Anti-B at least grade 3, Anti-D at least grade 2, and the rest negative.
    table.appendRow({"4", "QC4 B RhD+", "", "", "", "", "", "", "0", "0", "0", "0", "3", "2", "0"});
    return table;
}

namespace {

// Puts a complete file at `file` without ever replacing one: `write` fills a
// hidden temporary file beside it, which then takes the name unless the name
// is taken meanwhile. Returns false (nothing changed) when `file` exists.
bool placeNewFile(const fs::path& file, const std::function<fs::path()>& write) {
    // Left unchecked: the entry type alone decides.
    std::error_code ec;
    // The entry itself is tested, not its target, so a dangling symbolic link also counts as
    // taken; a failure to read the entry gives a type other than not_found and also returns false.
    if (fs::symlink_status(file, ec).type() != fs::file_type::not_found)
        return false;
    // write returns the path of the filled temporary file, which is what gets renamed.
    const fs::path temporary = write();
    // Another process may create the file between the check above and here; then claimFreeName
    // fails and the newcomer is left untouched.
    if (claimFreeName(temporary, file))
        return true;
    // The temporary file is removed so a refused placement leaves no hidden file beside the kept
    // one.
    removeFileQuietly(temporary);
    return false;
}

} // namespace

// Refuses an existing config.ini before writing anything, then places each file only where none
// exists, reporting which it wrote and which it left.
NewProgramFolder makeProgramFolder(const fs::path& dir) {
    // Shared by the calls below; each call that fails sets it.
    std::error_code ec;
    fs::create_directories(dir, ec);
    // create_directories can leave a non-folder entry in place, so is_directory checks again; the
    // message gives the system error when there is one, otherwise "it is not a folder".
    if (ec || !fs::is_directory(dir, ec))
        throw GelmiraError("Cannot make the program folder " + dir.string() + ": " +
                           (ec ? ec.message() : std::string("it is not a folder")));
    // Any entry named config.ini, even a dangling link, refuses the whole folder before a single
    // file is written.
    if (fs::symlink_status(dir / "config.ini", ec).type() != fs::file_type::not_found)
        throw GelmiraError(dir.string() + " already holds a config.ini: it is a program folder "
                                          "already, and nothing was changed");

    // Filled by place: each file goes into exactly one of its two lists.
    NewProgramFolder made;
    // A new file goes into written and one found already there into kept; if a write throws, the
    // exception leaves makeProgramFolder and the files already placed stay.
    auto place = [&](const char* name, const std::function<fs::path(const fs::path&)>& write) {
        const fs::path file = dir / name;
        (placeNewFile(file, [&] { return write(file); }) ? made.written : made.kept)
            .push_back(file);
    };
    // Turns fixed text into a writer for place; the bytes are moved into the writer so each text
    // is built once.
    auto text = [](std::string bytes) {
        return [bytes = std::move(bytes)](const fs::path& file) {
            // Writes the bytes to a hidden temporary file beside the target and returns that
            // temporary path for placeNewFile to claim.
            return writeHiddenTempFile(file, bytes);
        };
    };
    // The example and the accounts first: a config.ini marks a finished folder,
    // so an init that fails half-way can simply be run again.
    place(kExampleQcTargetsName, [](const fs::path& file) {
        // The workbook needs a real file to write into, so the hidden temporary name is chosen
        // first and writeXls fills it.
        const fs::path temporary = hiddenTempFile(file);
        writeXls(temporary, exampleQcTargets());
        return temporary;
    });
    // users.ini comes before config.ini so that a folder with config.ini is complete.
    place("users.ini", text(emptyUsersIni()));
    // Placed last: from here on a second run refuses the folder.
    place("config.ini", text(commentedConfigIni()));
    // Holds the three files split between written and kept.
    return made;
}

} // namespace gelmira
