// Every command identifier of the window, in one place: the framework's standard ones, the
// program's own with the numbers the menus, accelerators and toolbar are defined by, and the
// later ones of the 表示 menu (zoom, overlays, language, the found lines' panel) and the line
// finder.
#pragma once

#include "platform/wintypes.h"

enum CommandId : UINT {
    ID_SEPARATOR = 0,

    ID_TRANSFORM = 32777,
    ID_TRANSFORM_PARAMS = 32780,
    ID_PROFILE = 32781,
    ID_SETTINGS = 32785,
    ID_INVERT = 32789,
    ID_COPY_ORIGINAL = 32791,
    ID_POWER = 32792,
    ID_EXTREME = 32794,
    ID_OPEN_AS_RESULT = 32796,

    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_DIRECT = 57608,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_FILE_MRU_FILE1 = 57616,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,

    ID_INDICATOR_KANA = 59648,
    ID_INDICATOR_CAPS = 59649,
    ID_INDICATOR_NUM = 59650,
    ID_INDICATOR_SCRL = 59651,
};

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
    ID_FILE_EXPORT_RESULT = 32862,
    ID_VIEW_MEASURE = 32863,
};
