// lines: every line of one or more pictures, as a table, CSV or JSON.
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_files.h"
#include "cli/cli_interrupt.h"
#include "cli/commands.h"
#include "cli/progress_bar.h"
#include "document/lines_format.h"
#include "engine/line_finder.h"
#include "frontend/command_settings.h"
#include "image/dib.h"
#include "platform/format.h"

namespace {

// Fixed decimals with "." whatever the locale.
std::string Num(double v, int nDecimals) {
    // Infinities and NaNs of either sign all become the one word nan.
    if (!std::isfinite(v)) return "nan";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, nDecimals);
    // to_chars writes no terminator, so the string is built from the range it filled.
    return std::string(buf, r.ptr);
}

// Files done, and the finder's progress within the current one, as one bar on stderr.
class FilesBar : public ITransformProgress {
public:
    explicit FilesBar(int nFiles) : m_nFiles(nFiles) {}
    void StartFile(int k) {
        m_file = k;
        // Drops the range of the file before, so a position reported ahead of the next SetRange
        // draws as 0 and is not scaled by the old range.
        m_upper = 0;
        Draw(0.0);
    }
    void SetRange(int, int nUpper) override { m_upper = nUpper; }
    void SetPos(int nPos) override { Draw(m_upper > 0 ? double(nPos) / m_upper : 0.0); }
    void Done() { m_bar.Done(); }

private:
    void Draw(double within) {
        // Each file gets an equal share of the bar: the second of 4 files, half done, gives 100 *
        // (1 + 0.5) / 4 = 37.5, shown as 37.
        const int percent = static_cast<int>(100.0 * (m_file + within) / m_nFiles);
        m_bar.Show(m_nFiles > 1 ? FormatText("lines %d/%d", m_file + 1, m_nFiles) : "lines",
                   percent);
    }
    int m_nFiles, m_file = 0, m_upper = 0;
    StderrBar m_bar;
};

// What one input file led to. When error is set, result may still be in its default state, because
// the finder runs only after the load and the axis have succeeded.
struct FileLines {
    std::string file;
    std::string error;  // empty when found
    CPoint origin, axis;
    FindResult result;
};

// The table for one file that was searched without error: a headline with the settings the finder
// really used, then a row for each line with its segments below it. With no lines the headline
// stands alone.
std::string TextOf(const FileLines& f, int nMode, bool bSeveral) {
    std::string out;
    const LineFinderSettings& s = f.result.used;
    if (bSeveral) out += f.file + ":\n";
    out += FormatText(
        "origin %d,%d  axis %d,%d  %s  %s  %d line%s\n", f.origin.x, f.origin.y, f.axis.x, f.axis.y,
        nMode == 0 ? "intercept" : "distance", s.transform.bHighPrecision ? "high" : "rough",
        static_cast<int>(f.result.lines.size()), f.result.lines.size() == 1 ? "" : "s");
    if (f.result.lines.empty()) return out;
    // The widths here must match those of the row format below, or the headings drift off their
    // columns.
    out += FormatText("%4s %10s %8s %10s %7s %9s %9s %9s  %-10s %s\n", "rank", "angle", "+-",
                      nMode == 0 ? "intercept" : "offset", "+-", "strength", "column", "row",
                      "kind", "border crossings");
    for (const FoundLine& l : f.result.lines) {
        // An edge also names its darker side; other kinds have just their name.
        const std::string kind = l.kind == LineKind::kEdge
                                     ? std::string("edge ") + DarkerSideName(l.darkerSide)
                                     : LineKindName(l.kind);
        out += FormatText("%4d %10s %8s %10s %7s %9s %9s %9s  %-10s (%s, %s) - (%s, %s)\n", l.nRank,
                          Num(l.dAngle, 4).c_str(), Num(l.dAngleSd, 4).c_str(),
                          Num(l.dOffset, 3).c_str(), Num(l.dOffsetSd, 3).c_str(),
                          Num(l.dStrength, 1).c_str(), Num(l.dColumn, 2).c_str(),
                          Num(l.dRow, 2).c_str(), kind.c_str(), Num(l.x1, 1).c_str(),
                          Num(l.y1, 1).c_str(), Num(l.x2, 1).c_str(), Num(l.y2, 1).c_str());
        for (const LineSegment& g : l.segments)
            out += FormatText("     segment (%s, %s) - (%s, %s)  %s px\n", Num(g.x1, 1).c_str(),
                              Num(g.y1, 1).c_str(), Num(g.x2, 1).c_str(), Num(g.y2, 1).c_str(),
                              Num(g.dLength, 1).c_str());
    }
    return out;
}

// Hands over the error as well, so in a list of several files a failed one still has its object.
std::string JsonOf(const FileLines& f, const std::string& indent) {
    return LinesJsonObject({f.file, f.error, f.origin, f.axis, &f.result}, indent);
}

}  // namespace

namespace {

// The callbacks write through both pointers, so the targets must outlive the returned table. A
// callback answers with an empty string for an accepted value and with the reason otherwise.
CliOptions LinesOptions(LinesSettings* pSettings, std::string* pFormat) {
    CliOptions options = LinesSettingsOptions(pSettings);
    options.push_back({"--format", true,
                       [pFormat](const std::string& v) {
                           if (v != "text" && v != "csv" && v != "json")
                               return std::string("wants text, csv or json");
                           *pFormat = v;
                           return std::string();
                       },
                       "--format text|csv|json", "the list as a table (the default), CSV or JSON"});
    return options;
}

}  // namespace

CliOptions LinesRows() {
    // Static because the returned rows point into these two after the call ends.
    static LinesSettings settings;
    static std::string format;
    return LinesOptions(&settings, &format);
}

int RunLines(const CliArgs& args) {
    LinesSettings settings;
    std::string format = "text";
    const CliOptions options = LinesOptions(&settings, &format);

    std::vector<std::string> files;
    std::string error;
    // The limit is the largest size_t, so in effect any number of files is taken.
    if (!ParseCommandLine("lines", args, options, static_cast<std::size_t>(-1), &files, &error))
        return CliFail(error);
    if (files.empty()) return CliFail(CommandUsage("lines"));
    if (!CheckLinesSettings("lines", &settings, &error)) return CliFail(error);
    const LineFinderSettings& s = settings.finder;

    const bool bSeveral = files.size() > 1;
    FilesBar bar(static_cast<int>(files.size()));
    // The bar is drawn only on a terminal, so a redirected stderr holds just the messages.
    const bool bShowProgress = isatty(STDERR_FILENO) != 0;
    std::atomic<int> stop{0};
    bool bFailed = false;
    std::string out;
    bool bFirstJson = true;
    if (format == "csv") {
        out = LinesCsvHeader(s.bSegments, bSeveral);
    } else if (format == "json" && bSeveral) {
        // Opens the list that is closed after the loop; a single file is written as a bare object
        // instead.
        out = "{\"files\": [\n";
    }
    // Called after each file, so out never holds more than one file's text.
    auto flush = [&out] {
        std::fputs(out.c_str(), stdout);
        out.clear();
    };
    flush();
    for (std::size_t k = 0; k < files.size(); ++k) {
        FileLines f;
        f.file = files[k];
        if (bShowProgress) bar.StartFile(static_cast<int>(k));
        CDibPtr dib = LoadImage(f.file, &f.error);
        if (dib) {
            f.error = ResolveAxis(settings.t.axis, dib->GetSize(), &f.origin, &f.axis);
            // ResolveAxis does not get the file name, so it is put in front here.
            if (!f.error.empty()) f.error = f.file + ": " + f.error;
        }
        if (dib && f.error.empty()) {
            {
                // The watch covers just the search and is gone before the result is looked at.
                const InterruptScope::Watch watch(&stop);
                f.result = FindLines(*dib, f.origin, f.axis, s, stop,
                                     bShowProgress ? &bar : nullptr, settings.t.nThreads);
            }
            // Either sign is enough: the recorded Ctrl-C, or a search that says it was stopped.
            if (InterruptScope::Interrupted() || f.result.status == FindStatus::kStopped) {
                bar.Done();
                return CliInterrupted("lines");
            }
            if (!f.result.Ok()) f.error = f.file + ": " + f.result.message;
        }
        // A bad file does not end the command: it is reported, the remaining files are still
        // searched, and the exit code becomes 2.
        if (!f.error.empty()) {
            bFailed = true;
            // Ends the bar first, so the message does not land in the middle of it.
            if (bShowProgress) bar.Done();
            std::fprintf(stderr, "ortax-cli: lines: %s\n", f.error.c_str());
        }
        if (format == "csv") {
            if (f.error.empty())
                for (const FoundLine& l : f.result.lines)
                    out += LinesCsvRow(l, s.bSegments, bSeveral ? &f.file : nullptr);
        } else if (format == "json") {
            if (bSeveral) {
                // The separator goes before each object but the first, so no comma trails the last
                // one.
                out += (bFirstJson ? "" : ",\n") + JsonOf(f, "  ");
                bFirstJson = false;
            } else if (f.error.empty()) {
                out += JsonOf(f, "") + "\n";
            }
        } else if (f.error.empty()) {
            // A blank line goes before each table after the first file.
            out += (k ? "\n" : "") + TextOf(f, s.transform.nMode, bSeveral);
        }
        flush();
    }
    if (bShowProgress) bar.Done();
    if (format == "json" && bSeveral) out += "\n]}\n";
    flush();
    // stdout is buffered, so a full disk or a closed pipe may show up only at this flush.
    if (std::fflush(stdout) != 0) return CliFail("lines: cannot write the output");
    return bFailed ? 2 : 0;
}
