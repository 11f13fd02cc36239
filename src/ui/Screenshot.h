#pragma once

#include <QString>

class ABApplication;

// Remakes the README's picture of the import window (scripts/screenshot.sh): the controller opens
// the map file in a window as a user's open would, the window loads the import file through its
// load thread and sheet and previews its second record, and the window, menu bar included, is
// grabbed into a PNG. Returns the program's exit status.
int TakeScreenshot(ABApplication& controller, const QString& png, const QString& mapFile,
                   const QString& importFile);
