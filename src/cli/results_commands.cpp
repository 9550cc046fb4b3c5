// gelmira-cli rebuild and interpret: one result file by hand, as the intake
// handles an accepted file.
#include "app/intake.h"
#include "app/pipeline.h"
#include "cli/cli.h"
#include "platform/files.h"
#include "platform/text.h"
#include "results/interpreter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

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
    const Station::Outcome outcome = context.station.runCommand([&](StationState& state) {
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
    const Station::Outcome outcome = context.station.runCommand([&](StationState& state) {
        state.currentResultFile = file;
        state.workList.clear();
        const std::vector<std::string> lines = readLines(file);
        // Like the intake, a file without any result record is removed unread.
        if (std::none_of(lines.begin(), lines.end(),
                         [](const std::string& line) { return startsWith(line, "R|"); })) {
            removeFileQuietly(file);
            state.report(file.filename().string() + ": no result record, file removed");
            return;
        }
        rebuildAcceptedFile(state, file);
        if (!recordCheckPasses(lines)) {
            corrupt = true;
            return;
        }
        if (state.observer)
            state.observer->interpretationLampChanged(true);
        Interpreter walk(
            WalkOptions::from(state.settings, state.colorLog), state.current, state.workList,
            [&state, &context, json] {
                QJsonObject object;
                if (json)
                    object = resultObject(state.current);
                const auto pictures = composeAndFileCassette(state);
                if (!json)
                    return;
                QJsonArray paths;
                for (const auto& picture : pictures) {
                    std::error_code ec;
                    const auto absolute = std::filesystem::absolute(picture, ec);
                    paths.append(QString::fromStdString(ec ? picture.string() : absolute.string()));
                }
                object.insert(QLatin1String("pictures"), paths);
                printJsonLine(context.out, object);
            });
        walk.run(file);
        if (state.observer)
            state.observer->interpretationLampChanged(false);
        if (!state.settings.InfoToLis.empty() && !containsText(state.current.OID, "QC"))
            uploadResultToLis(state);
        state.workList.clear();
    });
    if (corrupt) {
        context.err.line(file.filename().string() + ": corrupt file");
        return kExitCorrupt;
    }
    return outcome == Station::Outcome::Completed ? kExitOk : kExitFailed;
}

} // namespace gelmira::cli
