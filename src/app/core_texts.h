// The core's texts in the window's language, translated line by line by their Japanese source.
#pragma once

#include <QString>
#include <string>

QString TranslateCoreText(const std::string& text);
// The English reasons of the picture readers and the file layer in Japanese, phrase by phrase;
// what it does not know stays as it is.
QString JapaneseReason(const QString& text);
