// The window's texts in the chosen language. The sources are the program's Japanese texts;
// Qt's translators give the other languages.
#pragma once

#include <QCoreApplication>
#include <string>

// A text of the view (context "COrtaxView") in the window's language, as UTF-8.
inline std::string ViewText(const char* source) {
    return QCoreApplication::translate("COrtaxView", source).toStdString();
}

// The marker's texts come from the core in Japanese, as the detail file keeps them; the window
// shows their words in its own language.
std::string ExtremeDisplayText(const std::string& text);

// A progress caption of the command sequence (Japanese, as the core writes it) in the window's
// language; a caption of another shape passes as it is.
std::string JobCaptionText(const std::string& caption);
