// Every setting a user can give, declared once: its name in Python (and on the settings sheet),
// its option on the command line, its range, the words of a refusal and its help. The default
// is not written here: it is the value of the field in a default-made struct, so it has one
// home, the struct that holds the setting.
//
// The option tables and their usage text (cli_options.h), the settings sheet's line finder page
// and the Python binding read these rows. A new finder option is one row in FinderSettingTable
// and its field in LineFinderSettings.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "engine/line_finder.h"
#include "engine/line_transform.h"
#include "import/picture_import.h"

enum class SettingKind {
    kWhole,     // a whole number
    kNumber,    // a finite number
    kFlag,      // on when given
    kWords,     // one of the words, stored as its code
    kWordList,  // a comma list of the words, each once, stored as the sum of their bits
};

struct SettingWord {
    const char* word;
    int value;
    const char* label = nullptr;  // kWordList: its check box on the sheet (Japanese)
};

// Where a setting stands on the settings sheet's line finder page; no label: not there.
struct SheetPlace {
    const char* label = nullptr;  // Japanese, translated in the sheet's context
    const char* group = nullptr;  // the group box it stands in, in the order the groups come
    double lo = 0.0, hi = 0.0;    // the field's range
    int nDecimals = 0;
    double dStep = 1.0;  // the field's arrow step
    // The field's lowest value shows as "自動" and stands for the default, the automatic value.
    bool bAuto = false;
};

template <class S>
struct Setting {
    const char* name;     // Python's keyword and the sheet's object name: "min_angle"
    const char* cli;      // "--min-angle"
    const char* metavar;  // "D" of "--min-angle D"; empty for a flag
    SettingKind kind;
    std::variant<int S::*, double S::*, bool S::*, std::int64_t S::*> field;
    // The values the command line and Python take: lo <= v (lo < v with bLoOpen) and v <= hi.
    double lo = -std::numeric_limits<double>::infinity();
    double hi = std::numeric_limits<double>::infinity();
    bool bLoOpen = false;
    std::span<const SettingWord> words = {};  // kWords
    const char* wants = "";                   // a refusal: "--count " + wants + ", not '0'"
    const char* help = "";                    // one line of the command's --help
    const char* goesWith = nullptr;           // the flag it needs, e.g. "--segments"
    SheetPlace sheet = {};

    // The value in s, as a double (a flag 0 or 1, a word its code).
    double Get(const S& s) const;
    double Default() const;  // Get of a default-made S
    // The row's word of that text (kWords, kWordList), or null.
    const SettingWord* Word(const std::string& text) const;
    // Sets the value as it is (a sheet's automatic value lies outside the range).
    void Put(S& s, double v) const;
    // "" when v lies in the range (a word's code, a whole number where it must be), else wants.
    std::string Check(double v) const;
    // Sets the value after the check: "" when it is taken, else wants. The default is always
    // taken, also where it stands for an automatic value outside the range (threads 0, every
    // core; min_angle -1): a caller may give it back as it found it.
    std::string Set(S& s, double v) const;
    // The command line's word for it ("" for a flag): parsed by its kind, checked, set. The
    // automatic values have no word: the option is left out.
    std::string Take(S& s, const std::string& text) const;
    // "--min-angle D", "--light", "--mode distance|intercept".
    std::string Usage() const;
};

// The transform's four settings, in TransformParams.
const std::vector<Setting<TransformParams>>& TransformSettingTable();
// The line finder's own settings, in LineFinderSettings, in the order the usage lists them.
const std::vector<Setting<LineFinderSettings>>& FinderSettingTable();
// The settings that stand before or after any command: the pictures' pixel limit.
const std::vector<Setting<ImportOptions>>& GlobalSettingTable();

// The row of that name (Python's), or null.
template <class S>
const Setting<S>* FindSetting(const std::vector<Setting<S>>& table, const std::string& name) {
    for (const Setting<S>& s : table)
        if (name == s.name) return &s;
    return nullptr;
}
