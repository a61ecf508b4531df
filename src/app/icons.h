// The program's pictures, drawn in code: the toolbar button images, the application icon and
// the document icon. Drawing them here keeps the program free of image files at run time and
// lets the build make the installed icon files from the same drawing.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "platform/wintypes.h"

// The image of one toolbar button, kToolbarButtonWidth x kToolbarButtonHeight; a null
// image for a command without a button.
QImage ToolbarButtonImage(UINT nID);

// Square images of the two icons at any size.
QImage DrawAppIcon(int nSize);
QImage DrawDocumentIcon(int nSize);

// The application icon at the usual sizes, for the window and the About box.
QIcon AppIcon();
