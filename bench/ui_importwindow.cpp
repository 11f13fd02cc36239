// A wide file in the import window, on the offscreen platform: 1 000 columns and 100 000 records
// (QB_BENCH_COLUMNS and QB_BENCH_RECORDS set others). Reports the time from the end of the load
// (the worker's end) to the field list shown, the time to paint the visible mapping list with
// mapped tiles, and the time to paint each page while scrolling through the field list.
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ABApp.h"
#include "import/ABImportFile.h"
#include "import/FileTypes.h"
#include "ui/app/ABRunningSheets.h"
#include "ui/importwindow/ABImportWindow.h"
#include "ui/importwindow/ABMappingListModel.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

std::size_t Setting(const char* name, std::size_t fallback) {
  const char* value = ::getenv(name);
  return value ? std::strtoul(value, nullptr, 10) : fallback;
}

// Short values, different per column and record, one long value per record to shorten.
void Generate(const std::filesystem::path& file, std::size_t columns, std::size_t records) {
  std::ofstream out(file, std::ios::binary);
  std::string line;
  for (std::size_t record = 0; record < records; ++record) {
    line.clear();
    line += "Record " + std::to_string(record + 1);
    for (std::size_t column = 1; column < columns; ++column) {
      line += ',';
      if (column == 7) {
        line += "A value far too long for any tile of the window, shortened as it is painted";
      } else {
        line += static_cast<char>('a' + (column + record) % 26);
        line += static_cast<char>('a' + column % 26);
      }
    }
    line += '\n';
    out << line;
  }
}

struct Figures {
  double min = 1e300;
  double max = 0;
  double total = 0;
  int count = 0;
  void Add(double value) {
    min = std::min(min, value);
    max = std::max(max, value);
    total += value;
    ++count;
  }
  double Mean() const { return count ? total / count : 0; }
};

}  // namespace

int main(int argc, char* argv[]) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  FileTypes::Initialize();
  const std::size_t columns = Setting("QB_BENCH_COLUMNS", 1000);
  const std::size_t records = Setting("QB_BENCH_RECORDS", 100000);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "qb_bench_ui_importwindow";
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "wide.csv";
  Generate(file, columns, records);
  std::printf("file: %zu columns, %zu records, %.1f MB\n", columns, records,
              static_cast<double>(std::filesystem::file_size(file)) / 1e6);

  for (int round = 0; round < 3; ++round) {
    auto* window = new ABImportWindow();
    window->show();
    if (!QTest::qWaitForWindowExposed(window)) {
      return 1;
    }
    auto* fieldList = window->findChild<QListView*>("FieldList");
    auto* mappingList = window->findChild<QTableView*>("MappingList");

    Clock::time_point loadEnded;
    const QMetaObject::Connection ended =
        QObject::connect(&ABRunningSheets::Instance(), &ABRunningSheets::Ended,
                         [&loadEnded](QWidget*) { loadEnded = Clock::now(); });
    const Clock::time_point loadStarted = Clock::now();
    if (!window->LoadImportFile(file, TextEncoding::Utf8)) {
      std::fprintf(stderr, "the file did not load\n");
      return 1;
    }
    fieldList->viewport()->repaint();
    const Clock::time_point shown = Clock::now();
    QObject::disconnect(ended);

    // Every row's column cell mapped, to columns spread over the whole file.
    const int rows = window->MappingModel().RowCount();
    for (int row = 0; row < rows; ++row) {
      window->MapField(
          static_cast<int>((columns - 1) - (static_cast<std::size_t>(row) * 37) % columns), row);
    }
    QCoreApplication::processEvents();
    Figures mapping;
    for (int i = 0; i < 50; ++i) {
      const Clock::time_point start = Clock::now();
      mappingList->viewport()->repaint();
      mapping.Add(Milliseconds(Clock::now() - start));
    }

    // Scrolling the field list a page at a time, top to bottom.
    Figures pages;
    QScrollBar* bar = fieldList->verticalScrollBar();
    for (int value = 0; value <= bar->maximum(); value += std::max(1, bar->pageStep())) {
      const Clock::time_point start = Clock::now();
      bar->setValue(value);
      fieldList->viewport()->repaint();
      pages.Add(Milliseconds(Clock::now() - start));
    }

    // Previewing another record repaints both lists from that record.
    Figures preview;
    auto* menu = window->findChild<QToolButton*>("RecordPopup")->menu();
    for (int i = 1; i < std::min<qsizetype>(menu->actions().size(), 20); ++i) {
      const Clock::time_point start = Clock::now();
      menu->actions()[i]->trigger();
      fieldList->viewport()->repaint();
      mappingList->viewport()->repaint();
      preview.Add(Milliseconds(Clock::now() - start));
    }

    std::printf(
        "round %d: load %.0f ms; load end to field list shown %.2f ms; visible mapping list "
        "(%d rows mapped) paint mean %.2f ms, max %.2f ms; field list scroll %d pages, paint "
        "mean %.2f ms, max %.2f ms; record preview mean %.2f ms\n",
        round + 1, Milliseconds(loadEnded - loadStarted), Milliseconds(shown - loadEnded), rows,
        mapping.Mean(), mapping.max, pages.count, pages.Mean(), pages.max, preview.Mean());
    window->Modified(false);
    delete window;
  }
  std::filesystem::remove_all(dir);
  return 0;
}
