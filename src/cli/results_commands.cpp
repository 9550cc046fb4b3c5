// gelmira-cli rebuild and interpret: one result file by hand, as the intake
// handles an accepted file.
#include "app/pipeline.h"
#include "app/result_handling.h"
#include "cli/cli.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace gelmira::cli {

namespace {

QJsonArray wellArray(const WellTexts& texts) {
    QJsonArray array;
    for (const auto& text : texts)
        array.append(decodeText(text));
    return array;
}

// Every value of the current result as it stands when a cassette is composed.
QJsonObject resultObject(const CurrentResult& r) {
    QJsonObject o;
    const std::pair<const char*, const std::string*> texts[] = {
        {"IID", &r.IID},
        {"PID", &r.PID},
        {"NP", &r.NP},
        {"PP", &r.PP},
        {"BD", &r.BD},
        {"SX", &r.SX},
        {"OID", &r.OID},
        {"OREQ", &r.OREQ},
        {"QCTube", &r.QCTube},
        {"QCLot", &r.QCLot},
        {"QCperdate", &r.QCperdate},
        {"test", &r.test},
        {"RDTtemp", &r.RDTtemp},
        {"Field7temp", &r.Field7temp},
        {"Field11temp", &r.Field11temp},
        {"jnum", &r.jnum},
        {"KID", &r.KID},
        {"KLot", &r.KLot},
        {"KImage", &r.KImage},
        {"K7Type", &r.K7Type},
        {"prevk7type", &r.prevk7type},
        {"K7num", &r.K7num},
        {"seqPuits", &r.seqPuits},
        {"WellNum", &r.WellNum},
        {"RDT", &r.RDT},
        {"field7", &r.field7},
        {"field11", &r.field11},
    };
    for (const auto& [name, value] : texts)
        o.insert(QLatin1String(name), decodeText(*value));
    o.insert(QLatin1String("ABNORMAL"), r.ABNORMAL);
    o.insert(QLatin1String("Abnormaltemp"), r.Abnormaltemp);
    o.insert(QLatin1String("Orange_Flag"), r.Orange_Flag);
    const std::pair<const char*, const WellTexts*> wells[] = {
        {"NomTest", &r.NomTest},     {"ResTest", &r.ResTest},     {"ComTest", &r.ComTest},
        {"ValTest", &r.ValTest},     {"Cell", &r.Cell},           {"Cellot", &r.Cellot},
        {"ColorTest", &r.ColorTest}, {"WidthTest", &r.WidthTest}, {"WidthRes", &r.WidthRes},
        {"WidthCom", &r.WidthCom},
    };
    for (const auto& [name, value] : wells)
        o.insert(QLatin1String(name), wellArray(*value));
    return o;
}

void printJsonLine(TextSink& out, const QJsonObject& object) {
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    out.line(std::string_view(line.constData(), size_t(line.size())));
}

} // namespace

// Rebuilds FILE in place, as the intake does before the record check.
int rebuildCommand(Context& context, const Arguments& arguments) {
    if (arguments.size() != 1)
        return usageError(context, "rebuild");
    const std::filesystem::path file = arguments[0];
    const Station::Outcome outcome = context.station.runOnState([&](StationState& state) {
        state.currentResultFile = file;
        rebuildAcceptedFile(state, file);
    });
    return outcome == Station::Outcome::Completed ? kExitOk : kExitFailed;
}

// Handles FILE as the intake handles an accepted file, without the copy into
// Dest: rebuild, record check, the walk with composition and filing of every
// cassette, then the LIS upload when configured. With --json every composition
// call prints the current result as it stands before composition, with the
// pictures that call wrote.
int interpretCommand(Context& context, const Arguments& arguments) {
    bool json = false;
    std::vector<std::string> files;
    for (const auto& word : arguments) {
        if (word == "--json")
            json = true;
        else
            files.push_back(word);
    }
    if (files.size() != 1)
        return usageError(context, "interpret");
    const std::filesystem::path file = files[0];

    bool corrupt = false;
    const Station::Outcome outcome = context.station.runOnState([&](StationState& state) {
        CassetteWatch watch;
        QJsonObject object;
        if (json) {
            watch.before = [&object](const CurrentResult& current) {
                object = resultObject(current);
            };
            watch.after = [&object, &context](const std::vector<std::filesystem::path>& pictures) {
                QJsonArray paths;
                for (const auto& picture : pictures) {
                    std::error_code ec;
                    const auto absolute = std::filesystem::absolute(picture, ec);
                    // Shown text: a name that is not UTF-8 reads as Windows-1252.
                    paths.append(decodeText((ec ? picture : absolute).string()));
                }
                object.insert(QLatin1String("pictures"), paths);
                printJsonLine(context.out, object);
            };
        }
        // FILE plays the part of the intake's working copy, handled in one go.
        ResultProgress progress;
        switch (handleResultFile(state, file, progress, watch)) {
        case ResultVerdict::Corrupt:
            corrupt = true;
            return;
        case ResultVerdict::NoResult:
            // Like the intake, a file without any result record is removed unread.
            removeFileQuietly(file);
            state.report(file.filename().string() + ": no result record, file removed");
            return;
        case ResultVerdict::Accepted:
            removeFileQuietly(file);
            return;
        }
    });
    if (corrupt) {
        context.err.line(file.filename().string() + ": corrupt file");
        return kExitCorrupt;
    }
    return outcome == Station::Outcome::Completed ? kExitOk : kExitFailed;
}

} // namespace gelmira::cli
