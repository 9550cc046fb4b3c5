/*
 * Runs the report command: reportCommand picks a subcommand by the first word, the subcommand
 * checks its own options, and finish runs the chosen report on the station's state and prints the
 * path of the file it wrote. Each subcommand gets the whole argument list, with its own name still
 * at index 0. That is why viewReport starts scanning at index 1 and the other two count the name
 * in their size checks. An unknown word, a missing value or a wrong count ends in the report usage
 * error.
 */
#include "app/audit_commands.h"
#include "cli/cli.h"
#include "platform/clock.h"
#include "platform/errors.h"

namespace gelmira::cli {

namespace {

int reportUsage(Context& context) {
    return usageError(context, "report");
}

// The report's text is captured out of the state run and printed only when that run completes. Any
// other outcome prints nothing and returns kExitFailed.
int finish(Context& context, const std::function<std::string(StationState&)>& command) {
    std::string output;
    const Station::Outcome outcome = context.station.runOnState(
        [&output, &command](StationState& state) { output = command(state); });
    if (outcome != Station::Outcome::Completed)
        return kExitFailed;
    context.out.line(output);
    return kExitOk;
}

// Text containing a space is refused even when it parses, so a date followed by a time is not
// accepted as a date.
std::optional<QDate> dateArgument(const std::string& text) {
    const QDateTime when = parseTimeStamp(text);
    if (!when.isValid() || text.find(' ') != std::string::npos)
        return std::nullopt;
    return when.date();
}

// report view [--from D] [--to D] [--instrument ID] [--oid OID] [--lot LOT]
//             [--tube N] [--test NAME] [--xls]
int viewReport(Context& context, const Arguments& arguments) {
    AuditFilters filters;
    std::optional<QDate> from, to;
    bool xls = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--xls") {
            xls = true;
            continue;
        }
        // Every option except --xls takes the next word as its value, so an option that ends the
        // list is a usage error.
        if (i + 1 >= arguments.size())
            return reportUsage(context);
        const std::string& value = arguments[++i];
        if (option == "--from" || option == "--to") {
            const std::optional<QDate> date = dateArgument(value);
            if (!date) {
                context.err.line("'" + value + "' is not a date DD/MM/YYYY");
                return kExitFailed;
            }
            (option == "--from" ? from : to) = date;
        } else if (option == "--instrument") {
            // Each filter option writes one fixed slot of filters.values, so a repeated option
            // also keeps its last value.
            filters.values[1] = value;
        } else if (option == "--oid") {
            filters.values[2] = value;
        } else if (option == "--lot") {
            filters.values[3] = value;
        } else if (option == "--tube") {
            filters.values[5] = value;
        } else if (option == "--test") {
            filters.values[11] = value;
        } else {
            return reportUsage(context);
        }
    }
    return finish(context, [&](StationState& state) {
        const AuditRows rows = auditReportRows(state, filters, from, to);
        // Without --xls the same rows go to the PDF export.
        return (xls ? exportAuditXls(state, rows) : exportAuditPdf(state, rows)).string();
    });
}

// report monthly [--month MM/YYYY]
int monthlyReportCommand(Context& context, const Arguments& arguments) {
    // Without --month the report covers the month returned by previousMonthOf for today.
    QDate month = previousMonthOf(QDate::currentDate());
    if (arguments.size() == 3 && arguments[1] == "--month") {
        // Prefixing "01/" turns MM/YYYY into the first day of that month, so dateArgument can
        // check it like a full date.
        const std::optional<QDate> date = dateArgument("01/" + arguments[2]);
        if (!date) {
            context.err.line("'" + arguments[2] + "' is not a month MM/YYYY");
            return kExitFailed;
        }
        month = *date;
    } else if (arguments.size() != 1) {
        return reportUsage(context);
    }
    return finish(context,
                  [&month](StationState& state) { return monthlyReport(state, month).string(); });
}

int expiredLotCommand(Context& context, const Arguments& arguments) {
    if (arguments.size() != 1)
        return reportUsage(context);
    return finish(context, [](StationState& state) {
        const auto file = expiredLotReport(state);
        // When no file was written, the command prints "No expired lot" and still exits with
        // kExitOk.
        return file ? file->string() : std::string("No expired lot");
    });
}

} // namespace

// The QC reports, for scheduled jobs: the audit view's rows, the monthly
// report, the expired-lot report. Each prints the file it wrote.
int reportCommand(Context& context, const Arguments& arguments) {
    if (arguments.empty())
        return reportUsage(context);
    if (arguments[0] == "view")
        return viewReport(context, arguments);
    if (arguments[0] == "monthly")
        return monthlyReportCommand(context, arguments);
    if (arguments[0] == "expired-lot")
        return expiredLotCommand(context, arguments);
    return reportUsage(context);
}

} // namespace gelmira::cli
