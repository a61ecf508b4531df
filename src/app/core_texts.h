// The core's texts in the window's language, translated line by line by their Japanese source.
#pragma once

#include <QString>
#include <string>

QString TranslateCoreText(const std::string& text);
