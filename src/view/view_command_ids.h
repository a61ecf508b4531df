// Commands of the window's 表示 menu that the view carries (zoom, overlays, language, the found
// lines' panel), and the line finder's commands.
#pragma once

#include "platform/wintypes.h"

enum : UINT {
    ID_VIEW_ZOOM_IN = 32850,
    ID_VIEW_ZOOM_OUT = 32851,
    ID_VIEW_ZOOM_ACTUAL = 32852,
    ID_VIEW_ZOOM_FIT = 32853,
    ID_VIEW_OVERLAYS = 32854,
    ID_VIEW_LANGUAGE_JA = 32855,
    ID_VIEW_LANGUAGE_EN = 32856,
    ID_VIEW_LINES_PANEL = 32857,
    ID_FIND_LINES = 32860,
    ID_FILE_EXPORT_LINES = 32861,
};
