/*
 * Opens a map file in a window and loads an import file into it. It selects a record through the
 * window's record menu and saves a grab of the window as a PNG. Each failure prints a message and
 * returns 1; success returns 0.
 */
#include "ui/Screenshot.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPixmap>
#include <cstdio>

#include "import/ABImportFile.h"
#include "ui/app/ABApplication.h"
#include "ui/importwindow/ABImportWindow.h"

namespace {

// encodeName gives the platform's local file-name encoding, so non-ASCII names reach the file
// system as it expects them.
std::filesystem::path PathOf(const QString& text) {
  return std::filesystem::path(QFile::encodeName(text).toStdString());
}

}  // namespace

int TakeScreenshot(ABApplication& controller, const QString& png, const QString& mapFile,
                   const QString& importFile) {
  auto* window = qobject_cast<ABImportWindow*>(controller.OpenDocument(PathOf(mapFile)));
  if (!window) {
    std::fprintf(stderr, "screenshot: the map %s does not open\n", qUtf8Printable(mapFile));
    return 1;
  }
  window->show();
  if (!window->LoadImportFile(PathOf(importFile), TextEncoding::Utf8)) {
    std::fprintf(stderr, "screenshot: the file %s does not load\n", qUtf8Printable(importFile));
    return 1;
  }
  // Record 1 is the file's header; record 3 has the accents and the quoted line break.
  const QList<QAction*> records = window->findChild<QMenu*>("RecordMenu")->actions();
  // With fewer than three records the window keeps the record it shows.
  if (records.size() > 2) {
    records[2]->trigger();
  }
  // Events are processed first, so the chosen record is painted before the grab.
  QApplication::processEvents();
  if (!window->grab().save(png, "PNG")) {
    std::fprintf(stderr, "screenshot: %s cannot be written\n", qUtf8Printable(png));
    return 1;
  }
  window->close();
  return 0;
}
