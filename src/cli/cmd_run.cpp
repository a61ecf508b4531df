// run: one analysis headless, as the program runs it, saved as File > Save As saves it.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_files.h"
#include "cli/cli_interrupt.h"
#include "cli/commands.h"
#include "document/doc_job_host.h"
#include "document/ortax_doc.h"
#include "frontend/cli_parse.h"
#include "frontend/command_settings.h"
#include "platform/format.h"
#include "platform/message_box.h"

namespace {

// One action of the command line, run in turn by RunStep. The kind tells which of the other fields
// counts: dN for kPower, rc for kRange and path for kOpenAsResult; the rest keep their defaults.
struct Step {
    enum Kind {
        kTransform,
        kCopy,
        kInvert,
        kPower,
        kProfile,
        kExtreme,
        kRange,
        kOpenAsResult,
        kLines
    };
    explicit Step(Kind k) : kind(k) {}
    Kind kind;
    double dN = 0.0;
    CRect rc;
    std::string path;
};

// A batch user's answers: yes to every question, every message on stderr.
int BatchMessageBox(const std::string& text, UINT nType) {
    // Goes to stderr because stdout carries only the paths of the saved files.
    std::fprintf(stderr, "ortax-cli: run: %s\n", text.c_str());
    return BatchAnswer(nType);
}

// Swaps in the batch handler and puts the previous one back at the end of the scope, so each early
// return of RunRun restores it too.
class MessageBoxScope {
public:
    MessageBoxScope() : m_previous(SetMessageBoxHandler(BatchMessageBox)) {}
    ~MessageBoxScope() { SetMessageBoxHandler(std::move(m_previous)); }

private:
    MessageBoxHandler m_previous;
};

// What run is given: the files, the points and the steps; the document takes the settings.
struct RunArgs {
    std::string in, out;
    TransformSettings t;  // the points, the transform's settings and the threads
    // In the order given while parsing; ParseRun may then add a transform in front and moves the
    // finder to the end.
    std::vector<Step> steps;
    int nOverwrite = 0;  // replace existing companion files
    LineFinderSettings finder;
    // Tells CheckFinderOptions that a length option was given, which the values in finder alone
    // might not show.
    bool bFinderLengths = false;
};

// The option table of run, writing into a, the document and the view.
CliOptions RunOptions(RunArgs* a, COrtaxDoc* pDoc) {
    // A step is told in the usage as one of [STEP...].
    auto step = [a](const char* name, Step::Kind kind, const char* help) -> CliOption {
        return {name,
                false,
                [a, kind](const std::string&) {
                    // The step is queued while the arguments are read, so the order on the command
                    // line becomes the order of work.
                    a->steps.emplace_back(kind);
                    return std::string();
                },
                "",
                help,
                name};
    };
    // Takes the row by value and changes only its help, so a shared option keeps its name and its
    // action but is described in the words of this command.
    auto with = [](CliOption row, const char* help) {
        row.help = help;
        return row;
    };
    // The rows write straight into *a and *pDoc when they are parsed, so both must live as long as
    // the table.
    CliOptions options = TransformSettingsOptions(&a->t);
    const CliOptions finderOptions = FinderOptions(&a->finder, &a->bFinderLengths);
    options.insert(options.end(), finderOptions.begin(), finderOptions.end());
    options.insert(options.end(),
                   {
                       TextOption("--out", &a->out),  // in the usage's positional words
                       step("--lines", Step::kLines,
                            "step: the line finder (after the others), its list saved beside OUT"),
                       with(ProfileMethodOption("--profile-method", &pDoc->m_nProfileMethod),
                            "how the profiles and the extreme point are computed"),
                       with(SwitchOption("--save-axes", &pDoc->m_bSaveAxes, 1),
                            "the axes drawn into the saved image"),
                       with(SwitchOption("--no-profile-in-image", &pDoc->m_bSaveProfileInImage, 0),
                            "no profile strips composed into the saved image"),
                       with(SwitchOption("--no-profile-data", &pDoc->m_bSaveProfileData, 0),
                            "no -X/-Y strips and data files"),
                       with(SwitchOption("--no-info-text", &pDoc->m_bSaveInfoText, 0),
                            "no detail file (.txt)"),
                       with(SwitchOption("--overwrite", &a->nOverwrite, 1),
                            "replace companion files that exist already (OUT itself always)"),
                       step("--transform", Step::kTransform, "step: the line transform"),
                       step("--copy-original", Step::kCopy, "step: the original as the result"),
                       step("--invert", Step::kInvert, "step: posi-nega inversion"),
                       step("--profile", Step::kProfile, "step: the projection profiles"),
                       {"--extreme", false,
                        [a](const std::string&) {
                            // Looks only at the steps queued so far: --range 0,0,50,50 --extreme
                            // is accepted, while --extreme followed by --range is refused. Any
                            // earlier range will do, not just the step right before.
                            const bool bRange =
                                std::any_of(a->steps.begin(), a->steps.end(),
                                            [](const Step& s) { return s.kind == Step::kRange; });
                            if (!bRange) return std::string("needs a --range before it");
                            a->steps.emplace_back(Step::kExtreme);
                            return std::string();
                        },
                        "", "step: the extreme point inside the last range", "--extreme"},
                       {"--power", true,
                        [a](const std::string& v) {
                            Step s(Step::kPower);
                            // The step is queued only after its number was read, so a refused
                            // value leaves no half-filled step behind.
                            if (!ParseNumber(v, &s.dN)) return std::string("wants a number");
                            a->steps.push_back(s);
                            return std::string();
                        },
                        "", "step: the n-th power", "--power N"},
                       {"--range", true,
                        [a](const std::string& v) {
                            Step s(Step::kRange);
                            std::string what;
                            if (!ParseRange(v, &s.rc, &what)) return what;
                            a->steps.push_back(s);
                            return std::string();
                        },
                        "", "step: the range for the steps after it", "--range L,T,R,B"},
                       {"--open-as-result", true,
                        [a](const std::string& v) {
                            Step s(Step::kOpenAsResult);
                            // Only the name is kept here; the file is opened when the step's turn
                            // comes, so a missing file is reported then.
                            s.path = v;
                            a->steps.push_back(s);
                            return std::string();
                        },
                        "", "step: FILE as the result image", "--open-as-result FILE"},
                   });
    return options;
}

// Reads the arguments; a transform is the step when none is given.
bool ParseRun(const CliArgs& args, RunArgs* a, COrtaxDoc* pDoc, BatchCommandHost* pView,
              std::string* pError) {
    std::vector<std::string> files;
    // At most one positional word is taken, the input; OUT comes through --out. Much of the table
    // has already written into *a and *pDoc when this returns.
    if (!ParseCommandLine("run", args, RunOptions(a, pDoc), 1, &files, pError)) return false;
    if (!files.empty()) a->in = files[0];
    if (a->in.empty() || a->out.empty()) {
        *pError = CommandUsage("run");
        return false;
    }
    // The transform's settings were parsed into a->t, so they are passed on to the document and
    // the view only now, once the whole line is read.
    pDoc->SetParams(a->t.params);
    pView->m_nThreads = a->t.nThreads;
    // A result set is several files named after OUT, and its detail file names IN.
    if (IsStdio(a->in) || IsStdio(a->out)) {
        *pError = "run: IN and OUT must be files, not '-'";
        return false;
    }
    if (!CheckAxisArgs("run", a->t.axis, pError)) return false;
    if (!CheckFinderOptions("run", a->finder, a->bFinderLengths, pError)) return false;
    // The finder alone saves a result set too: the transform is then the first step.
    if (std::all_of(a->steps.begin(), a->steps.end(),
                    [](const Step& s) { return s.kind == Step::kLines; }))
        a->steps.insert(a->steps.begin(), Step(Step::kTransform));
    // The finder reads only the original and the frame, and a transform clears its list: it
    // runs after the other steps, wherever it was given.
    std::stable_partition(a->steps.begin(), a->steps.end(),
                          [](const Step& s) { return s.kind != Step::kLines; });
    // Runs after the implied transform was added, so that one is checked too: a command with only
    // IN and --out gets the transform step and is refused here unless it has an origin or
    // --auto-axis. This happens before any file is opened.
    for (const Step& s : a->steps) {
        if (s.kind == Step::kTransform && !a->t.axis.bAutoAxis && !a->t.axis.origin) {
            *pError = "run: --transform needs --origin and --axis, or --auto-axis";
            return false;
        }
        if (s.kind == Step::kLines && !a->t.axis.bAutoAxis && !a->t.axis.origin) {
            *pError = "run: --lines needs --origin and --axis, or --auto-axis";
            return false;
        }
    }
    return true;
}

// Opens the original and sets the points as the two clicks on it set them.
bool OpenOriginal(const RunArgs& a, COrtaxDoc& doc, std::string* pError) {
    doc.m_bAutoAxis = a.t.axis.bAutoAxis ? 1 : 0;
    if (!doc.OnOpenDocument(a.in)) {
        *pError = "run: cannot open '" + a.in + "'";
        return false;
    }
    // Without an origin the document stays as opening left it, which suits --auto-axis and steps
    // that need no points. Below, the axis point is dereferenced along with the origin, so the two
    // must have been given together.
    if (!a.t.axis.origin) return true;
    const CSize size = doc.m_pDibOriginal->GetSize();
    // On a 100 x 50 image the point 100,50 passes and 101,50 is refused.
    for (const CPoint& pt : {*a.t.axis.origin, *a.t.axis.axis}) {
        // The far borders count, as for transform and the window.
        if (pt.x < 0 || pt.y < 0 || pt.x > size.cx || pt.y > size.cy) {
            *pError = FormatText("run: the point %d,%d lies outside the %d x %d image", pt.x, pt.y,
                                 size.cx, size.cy);
            return false;
        }
    }
    // Both points must be in the document before ComputeAxisLines, which takes no arguments and
    // works from the document's state. The state moves to STATE_AXIS last, when points and lines
    // agree.
    doc.m_ptOrigin = *a.t.axis.origin;
    doc.m_ptAxis = *a.t.axis.axis;
    doc.ComputeAxisLines();
    doc.m_nState = STATE_AXIS;
    return true;
}

// One step as its command runs it; false with a reason when it cannot run.
bool RunStep(const Step& s, const RunArgs& a, COrtaxDoc& doc, BatchCommandHost& view,
             std::string* pError) {
    // Returns false so that a step can be written as call || fail(reason): the reason is set only
    // when the call fails, and the whole expression is then false.
    auto fail = [pError](const std::string& why) {
        *pError = "run: " + why;
        return false;
    };
    switch (s.kind) {
        case Step::kTransform:
            // There are two ways to fail: the command does not start at all, or it starts and ends
            // as refused or failed with a message of its own. A stopped transform is neither, so
            // it returns true and RunRun reports the interrupt.
            if (!view.OnTransform()) return fail("the line transform cannot run");
            if (view.m_lastTransform.status == TransformStatus::kRefused ||
                view.m_lastTransform.status == TransformStatus::kFailed)
                return fail("transform: " + view.m_lastTransform.message);
            return true;
        case Step::kCopy:
            return view.OnCopyOriginal() || fail("the plain copy cannot run");
        case Step::kInvert:
            return view.OnInvert() || fail("the inversion cannot run");
        case Step::kPower:
            return view.OnPower(s.dN) || fail("the n-th power cannot run");
        case Step::kProfile:
            if (!view.OnProfile()) return fail("the profiles cannot run");
            // The command can run and still leave no profile image; a null pointer here is taken
            // as lack of memory.
            return doc.m_pDibProfileX || fail("not enough memory for the profiles");
        case Step::kExtreme:
            if (!view.OnExtreme()) return fail("the extreme search cannot run");
            // The result is told on stderr, since stdout is kept for the list of saved files.
            std::fprintf(stderr, "ortax-cli: run: extreme point=%d,%d %s %s\n", view.m_ptExtreme.x,
                         view.m_ptExtreme.y, doc.m_strExtremePos.c_str(),
                         doc.m_strExtremeValue.c_str());
            return true;
        case Step::kRange: {
            const CDib* pResult = doc.m_pDibResult.get();
            // Checked now and not while parsing, because the size of the result image is known
            // only when the step's turn comes; an earlier --open-as-result may have changed it.
            if (!CheckRangeInside("run", s.rc, pResult->GetWidth(), pResult->GetHeight(), pError))
                return false;
            // Stays in force for the steps that follow, until another --range replaces it.
            view.m_rcRange = s.rc;
            return true;
        }
        case Step::kLines: {
            // The window's command: the document's transform settings with the finder's.
            doc.m_finderSettings = a.finder;
            FindStatus status = FindStatus::kDone;
            if (!view.OnFindLines(&status)) return fail("the line finder cannot run");
            // Not an error of the step: the loop in RunRun ends and its check after the loop gives
            // the interrupted exit code.
            if (status == FindStatus::kStopped) return true;  // reported as interrupted
            if (status != FindStatus::kDone) return fail("the line finder failed");
            std::fprintf(stderr, "ortax-cli: run: lines found=%d\n",
                         static_cast<int>(doc.m_foundLines.size()));
            return true;
        }
        case Step::kOpenAsResult:
            return doc.OpenAsResult(s.path) ||
                   fail("cannot open '" + s.path + "' as the result image");
    }
    // Each kind returns inside the switch; this only gives the function a value on the remaining
    // path.
    return true;
}

}  // namespace

CliOptions RunRows() {
    // Static because the callbacks in the returned rows point into both objects. They serve only
    // as targets for the table; RunRun makes its own.
    static RunArgs a;
    static COrtaxDoc doc;
    return RunOptions(&a, &doc);
}

// Parses into the document, the view and a, opens the original, runs the steps in order and saves
// once at the end. A step that fails returns before the save, so a partly done run produces no
// result set.
int RunRun(const CliArgs& args) {
    // Declared before the view, which holds a pointer to it, so the document is destroyed after
    // the view.
    COrtaxDoc doc;
    BatchCommandHost view(&doc);
    RunArgs a;
    std::string error;
    if (!ParseRun(args, &a, &doc, &view, &error)) return CliFail(error);

    // In place before the document is opened, so that questions raised by opening, by the steps or
    // by saving are answered without a window.
    MessageBoxScope messages;
    const InterruptScope::Watch watch(&view.m_nStop);
    if (!OpenOriginal(a, doc, &error)) return CliFail(error);
    for (const Step& s : a.steps) {
        // Asked before each step because a job's constructor clears the stop word: a Ctrl-C that
        // falls between two jobs would be lost if only that word were read.
        if (InterruptScope::Interrupted()) break;
        if (!RunStep(s, a, doc, view, &error)) return CliFail(error);
    }

    // The stop word is looked at as well, so a job that was stopped by some other means than
    // Ctrl-C is not saved as if it had finished.
    if (InterruptScope::Interrupted() || view.m_nStop.load() != 0) return CliInterrupted("run");
    // The document refuses such a name too; said here in this tool's words.
    if (!doc.SaveNameProblem(a.out).empty())
        return CliFail("run: '" + a.out +
                       "' has nothing before its first '.', and that part names the companion "
                       "files (BASE-X.bmp ... BASE.txt); choose a name such as NAME.bmp");
    // OUT is the user's to replace; its companions only with --overwrite.
    doc.m_bReplaceCompanions = a.nOverwrite != 0;
    if (!doc.OnSaveDocument(a.out)) {
        // A filled list means the save was turned down because companion files exist, so the
        // message names each of them; an empty one means some other failure and gets the general
        // message.
        if (!doc.m_refusedCompanions.empty()) {
            std::string list;
            for (const std::string& f : doc.m_refusedCompanions)
                list += "\n  " + f;
            return CliFail(
                "run: these files of the result set exist already; --overwrite "
                "replaces them (nothing was written):" +
                list);
        }
        return CliFail("run: the result set was not saved");
    }
    // One path per line, so a script can read which files the run produced.
    for (const std::string& path : doc.m_lastSavedFiles)
        std::printf("%s\n", path.c_str());
    // Printed text may still sit in the buffer, so success is reported only after it has been
    // flushed.
    return std::fflush(stdout) == 0 ? 0 : CliFail("run: cannot write the output");
}
