/*
 * Describes settings as table rows and moves values between text, double and the struct member
 * that a row points at. Text enters through Take, which parses it by kind, and numbers through
 * Set; both rely on Check for the limits and on Put for the store, and answer with an empty string
 * or the row's wants text. Every value passes through a double, whatever the member's type, so one
 * set of checks serves them all. The tables are function-local statics, built at the first call
 * and then shared.
 */
#include "frontend/setting_table.h"

#include <cmath>

#include "frontend/cli_parse.h"
#include "frontend/command_settings.h"

// The sheet's labels are translated by the window in its "Settings" context; the marker lets
// Qt's lupdate find them here, in a file without Qt.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, text) text
#endif

// The field variant holds a pointer to a member of one of four types; the one it holds decides how
// the value is read. Put must handle the same four.
template <class S>
double Setting<S>::Get(const S& s) const {
    if (const auto* p = std::get_if<int S::*>(&field)) return s.**p;
    if (const auto* p = std::get_if<double S::*>(&field)) return s.**p;
    // As 1 or 0, a bool can be compared with word values such as those of rough and high.
    if (const auto* p = std::get_if<bool S::*>(&field)) return s.**p ? 1.0 : 0.0;
    // A double holds whole numbers exactly up to 2^53; above that, 9007199254740993 reads back as
    // 9007199254740992.
    return static_cast<double>(s.*std::get<std::int64_t S::*>(field));
}

template <class S>
double Setting<S>::Default() const {
    // One default-built S serves all rows of that struct, so the defaults are its member
    // initialisers and are not repeated in the tables.
    static const S defaults;
    return Get(defaults);
}

template <class S>
std::string Setting<S>::Set(S& s, double v) const {
    // The default is accepted even outside the row's limits, because it may stand for "automatic":
    // 0 threads passes although lo is 1. A NaN differs from every default and so still reaches
    // Check.
    if (v != Default()) {
        std::string what = Check(v);
        if (!what.empty()) return what;
    }
    Put(s, v);
    return std::string();
}

template <class S>
std::string Setting<S>::Check(double v) const {
    // Runs before the tests by kind, so that those see a finite number. With bLoOpen the lower
    // bound itself is refused: for --angle-step 0 fails, while 0.001 and 10 pass.
    if (!std::isfinite(v) || v > hi || v < lo || (bLoOpen && v == lo)) return wants;
    // 2.5 truncates to 2 and is refused; 3 stays 3 and passes.
    if (kind == SettingKind::kWhole && v != std::trunc(v)) return wants;
    if (kind == SettingKind::kWords) {
        bool bKnown = false;
        // A number given for a word setting must be the value of one of its words, not merely lie
        // between them.
        for (const SettingWord& w : words)
            bKnown = bKnown || w.value == v;
        if (!bKnown) return wants;
    }
    if (kind == SettingKind::kWordList) {
        int all = 0;
        for (const SettingWord& w : words)
            all |= w.value;
        const int bits = static_cast<int>(v);
        // Wants a whole, non-empty set made of known bits. With words worth 1, 2 and 4, all is 7:
        // 5 passes as 1 and 4, 0 is empty, and 8 has a bit outside the mask.
        if (v != bits || bits <= 0 || (bits & ~all) != 0) return wants;
    }
    return std::string();
}

// Stores without any test, and the integer casts drop a fraction, so callers run Check first or
// pass the default.
template <class S>
void Setting<S>::Put(S& s, double v) const {
    if (const auto* p = std::get_if<int S::*>(&field))
        s.** p = static_cast<int>(v);
    else if (const auto* q = std::get_if<double S::*>(&field))
        s.** q = v;
    else if (const auto* b = std::get_if<bool S::*>(&field))
        s.** b = v != 0.0;
    else
        s.*std::get<std::int64_t S::*>(field) = static_cast<std::int64_t>(v);
}

// The match is exact, including case. The pointer leads into the row's own words, and null means
// no such word, which is also the answer for an empty text unless a row lists one.
template <class S>
const SettingWord* Setting<S>::Word(const std::string& text) const {
    for (const SettingWord& w : words)
        if (text == w.word) return &w;
    return nullptr;
}

// Unlike Set, this checks the default too, so text must meet the row's limits. The struct changes
// only at the end, when the whole text has been accepted.
template <class S>
std::string Setting<S>::Take(S& s, const std::string& text) const {
    double v = 0.0;
    switch (kind) {
        case SettingKind::kFlag:
            // Giving the flag is the whole message; the text is not read.
            v = 1.0;
            break;
        case SettingKind::kWords: {
            const SettingWord* w = Word(text);
            if (!w) return wants;
            v = w->value;
            break;
        }
        case SettingKind::kWordList: {
            int bits = 0;
            // Walks from comma to comma. For "dark,edges" the first comma is at 4, giving "dark";
            // pos becomes 5, no further comma is found, and the rest, "edges", ends the loop.
            for (std::size_t pos = 0;;) {
                const std::size_t end = text.find(',', pos);
                const std::string word =
                    text.substr(pos, end == std::string::npos ? end : end - pos);
                const SettingWord* w = Word(word);
                const int bit = w ? w->value : 0;
                // Refuses an unknown word, a repeated one as in "dark,dark", and the empty word
                // after the comma in "dark,".
                if (bit == 0 || (bits & bit)) return wants;
                bits |= bit;
                if (end == std::string::npos) break;
                pos = end + 1;
            }
            v = bits;
            break;
        }
        case SettingKind::kWhole:
            // An int field takes decimal digits only; a wider one any number without a fraction.
            if (std::holds_alternative<int S::*>(field)) {
                int n = 0;
                if (!ParseInt(text, &n)) return wants;
                v = n;
            } else if (!ParseNumber(text, &v)) {
                return wants;
            }
            break;
        case SettingKind::kNumber:
            if (!ParseNumber(text, &v)) return wants;
            break;
    }
    // Limits are tested here for all kinds, as is the missing fraction of a wide whole number,
    // which ParseNumber alone would let through.
    std::string what = Check(v);
    if (what.empty()) Put(s, v);
    return what;
}

// Gives the option as a usage line shows it: "--mode distance|intercept", "--find
// dark,light,edges", "--step S", or just "--segments" for a flag.
template <class S>
std::string Setting<S>::Usage() const {
    std::string u = cli;
    if (kind == SettingKind::kWords || kind == SettingKind::kWordList) {
        u += ' ';
        // The separator shows the kind: a bar where one word is chosen, a comma where several may
        // be joined. The first word gets none.
        for (std::size_t k = 0; k < words.size(); ++k)
            u += (k ? (kind == SettingKind::kWords ? "|" : ",") : "") + std::string(words[k].word);
    } else if (kind != SettingKind::kFlag) {
        u += ' ';
        u += metavar;
    }
    return u;
}

// The member templates are defined in this source file, so other files can link only to the
// instantiations made here. A table for a further settings struct needs its own line.
template struct Setting<TransformParams>;
template struct Setting<LineFinderSettings>;
template struct Setting<ImportOptions>;
template struct Setting<TransformSettings>;

namespace {

constexpr SettingWord kModeWords[] = {{"distance", MODE_DISTANCE}, {"intercept", MODE_INTERCEPT}};
// The values 0 and 1 fit a bool member as well as an int one, so Get and Put carry them unchanged
// in either case.
constexpr SettingWord kMethodWords[] = {{"rough", 0}, {"high", 1}};
// These values are joined with OR, and Take refuses a word whose bit is already set, so each needs
// a bit of its own. The third entry is the label for the sheet.
constexpr SettingWord kFindWords[] = {
    {"dark", kFindDark, QT_TRANSLATE_NOOP("Settings", "暗い直線")},
    {"light", kFindLight, QT_TRANSLATE_NOOP("Settings", "明るい直線")},
    {"edges", kFindEdges, QT_TRANSLATE_NOOP("Settings", "縁")}};

}  // namespace

// These rows have no sheet entry and no goesWith. Step and line width are closed at 0, so 0 itself
// is accepted, and the words of mode and method are the values stored in the struct.
const std::vector<Setting<TransformParams>>& TransformSettingTable() {
    using K = SettingKind;
    static const std::vector<Setting<TransformParams>> table = {
        {.name = "mode",
         .cli = "--mode",
         .metavar = "",
         .kind = K::kWords,
         .field = &TransformParams::nMode,
         .words = kModeWords,
         .wants = "is distance or intercept",
         .help = "how a result row reads: distance from the origin, or Y intercept"},
        {.name = "method",
         .cli = "--method",
         .metavar = "",
         .kind = K::kWords,
         .field = &TransformParams::bHighPrecision,
         .words = kMethodWords,
         .wants = "is rough or high",
         .help = "rough (fast) walks along each line; high (slow) weighs the pixels near it"},
        {.name = "step",
         .cli = "--step",
         .metavar = "S",
         .kind = K::kNumber,
         .field = &TransformParams::dStep,
         .lo = 0.0,
         .wants = "wants a number of pixels >= 0",
         .help = "pixels between samples (rough); above 25 thins the grid (high)"},
        {.name = "line_width",
         .cli = "--line-width",
         .metavar = "LW",
         .kind = K::kNumber,
         .field = &TransformParams::dLineWidth,
         .lo = 0.0,
         .wants = "wants a number of pixels >= 0",
         .help = "the line's full width at half maximum in pixels (high)"},
    };
    return table;
}

// Rows for the line finder, with the limits for the command line and, under sheet, how the
// settings sheet shows them. The light row sets only bLight and leaves nFind alone, so whoever
// reads the settings has to look at both. The flag rows have no wants text, as Take reads no value
// for them.
const std::vector<Setting<LineFinderSettings>>& FinderSettingTable() {
    using K = SettingKind;
    using F = LineFinderSettings;
    // The group titles are named once, so that the rows of a group carry the same text.
    static const char* const kFinding = QT_TRANSLATE_NOOP("Settings", "検出");
    static const char* const kSegments = QT_TRANSLATE_NOOP("Settings", "線分");
    // The limits under sheet are separate from those Check uses and can be narrower: the sheet's
    // count ends at 10000, while --count takes up to 2147483647. A row that names --segments in
    // goesWith depends on that flag, but Check looks at one value alone, so CheckFinderOptions
    // enforces this.
    static const std::vector<Setting<F>> table = {
        {.name = "count",
         .cli = "--count",
         .metavar = "N",
         .kind = K::kWhole,
         .field = &F::nCount,
         .lo = 1.0,
         .hi = 2147483647.0,
         .wants = "wants a whole number of at least 1",
         .help = "at most N lines, strongest first",
         .sheet = {.label = QT_TRANSLATE_NOOP("Settings", "最大の本数"),
                   .group = kFinding,
                   .lo = 1,
                   .hi = 10000}},
        {.name = "angle_step",
         .cli = "--angle-step",
         .metavar = "D",
         .kind = K::kNumber,
         .field = &F::dAngleStep,
         .lo = 0.0,
         .hi = 10.0,
         .bLoOpen = true,
         .wants = "wants degrees above 0 and at most 10",
         .help = "degrees between the grid's columns (180 / width without it)",
         .sheet = {.label = QT_TRANSLATE_NOOP("Settings", "角度の刻み (deg)"),
                   .group = kFinding,
                   .lo = 0,
                   .hi = 10,
                   .nDecimals = 3,
                   .dStep = 0.01,
                   .bAuto = true}},
        {.name = "min_angle",
         .cli = "--min-angle",
         .metavar = "D",
         .kind = K::kNumber,
         .field = &F::dMinAngle,
         .lo = 0.0,
         .wants = "wants a number >= 0",
         .help = "weaker lines within D degrees of a stronger one are dropped",
         .sheet = {.label = QT_TRANSLATE_NOOP("Settings", "同一とみなす角度差 (deg)"),
                   .group = kFinding,
                   .lo = 0,
                   .hi = 90,
                   .nDecimals = 2,
                   .dStep = 0.1,
                   .bAuto = true}},
        {.name = "min_offset",
         .cli = "--min-offset",
         .metavar = "P",
         .kind = K::kNumber,
         .field = &F::dMinOffset,
         .lo = 0.0,
         .wants = "wants a number >= 0",
         .help = "... and within P pixels of its offset",
         .sheet = {.label = QT_TRANSLATE_NOOP("Settings", "同一とみなす距離差 (px)"),
                   .group = kFinding,
                   .lo = 0,
                   .hi = 10000,
                   .nDecimals = 1,
                   .dStep = 0.5,
                   .bAuto = true}},
        {.name = "threshold",
         .cli = "--threshold",
         .metavar = "T",
         .kind = K::kNumber,
         .field = &F::dThreshold,
         .lo = 0.0,
         .wants = "wants a number >= 0",
         .help = "least prominence in grey levels (automatic from the noise without it)",
         .sheet = {.label = QT_TRANSLATE_NOOP("Settings", "しきい値 (階調)"),
                   .group = kFinding,
                   .lo = 0,
                   .hi = 255,
                   .nDecimals = 1,
                   .dStep = 1.0,
                   .bAuto = true}},
        {.name = "find",
         .cli = "--find",
         .metavar = "",
         .kind = K::kWordList,
         .field = &F::nFind,
         .words = kFindWords,
         .wants = "wants a comma list of dark, light and edges, each once",
         .help = "what to find: dark lines (without it), light lines, edges (boundaries "
                 "between a darker and a lighter side)",
         .sheet = {.label = QT_TRANSLATE_NOOP("Settings", "検出するもの"), .group = kFinding}},
        // Shown on the sheet as the find row's check box.
        {.name = "light",
         .cli = "--light",
         .metavar = "",
         .kind = K::kFlag,
         .field = &F::bLight,
         .help = "light lines on a dark ground: --find light"},
        {.name = "segments",
         .cli = "--segments",
         .metavar = "",
         .kind = K::kFlag,
         .field = &F::bSegments,
         .help = "also the segments along each line",
         .sheet = {.label = QT_TRANSLATE_NOOP("Settings", "直線上の線分も求める"),
                   .group = kSegments}},
        {.name = "min_length",
         .cli = "--min-length",
         .metavar = "P",
         .kind = K::kNumber,
         .field = &F::dMinLength,
         .lo = 0.0,
         .wants = "wants a number >= 0",
         .help = "the shortest segment kept, in pixels",
         .goesWith = "--segments",
         .sheet = {.label = QT_TRANSLATE_NOOP("Settings", "最短の長さ (px)"),
                   .group = kSegments,
                   .lo = 0,
                   .hi = 100000,
                   .nDecimals = 1,
                   .dStep = 1.0}},
        {.name = "max_gap",
         .cli = "--max-gap",
         .metavar = "P",
         .kind = K::kNumber,
         .field = &F::dMaxGap,
         .lo = 0.0,
         .wants = "wants a number >= 0",
         .help = "gaps in a segment shorter than P pixels are bridged",
         .goesWith = "--segments",
         .sheet = {.label = QT_TRANSLATE_NOOP("Settings", "つなぐ隙間 (px)"),
                   .group = kSegments,
                   .lo = 0,
                   .hi = 10000,
                   .nDecimals = 1,
                   .dStep = 1.0}},
    };
    return table;
}

// The upper limit of 9e18 lies below 2^63, about 9.22e18, so a value that passed Check can be cast
// to a 64-bit integer in Put without overflow.
const std::vector<Setting<ImportOptions>>& GlobalSettingTable() {
    static const std::vector<Setting<ImportOptions>> table = {
        {.name = "max_pixels",
         .cli = "--max-pixels",
         .metavar = "N",
         .kind = SettingKind::kWhole,
         .field = &ImportOptions::nMaxPixels,
         .lo = 1.0,
         .hi = 9e18,
         .wants = "wants a whole number of pixels >= 1",
         .help = "refuses pictures of more than N pixels"},
    };
    return table;
}
