// The 100 MB load (QB_BENCH_IMPORT_MB sets another size) through the load thread with the Qt
// progress sheet attached, on the offscreen platform, against the bare load in the same run; and
// the time from pressing Cancel to the worker's stop.
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "app/ABApp.h"
#include "execution/ABLoadThread.h"
#include "import/ABImportFile.h"
#include "ui/execution/ABProgressWindow.h"

namespace {

// Contacts in the shape of bench/import_load.cpp's file: names, company, phones, address.
std::filesystem::path Generate(const std::filesystem::path& file, std::size_t megabytes) {
  const char* first[] = {"Frédérique", "Jan", "Zoë", "Pieter", "Anaïs", "Sophie", "Thomas", "José"};
  const char* last[] = {"Müller", "de Vries", "Jansen", "Dubois", "Bakker", "Lefèvre", "Smit"};
  const char* company[] = {"Acme BV", "\"Quoted, Inc.\"", "Boulangerie Lefèvre", "Bakker & Zn"};
  std::mt19937 random(42);
  std::ofstream out(file, std::ios::binary);
  out << "First,Last,Company,Phone,Email,Street,City,Note\n";
  std::size_t written = 0;
  std::string line;
  while (written < megabytes * 1000 * 1000) {
    line.clear();
    line += first[random() % 8];
    line += ',';
    line += last[random() % 7];
    line += ',';
    line += company[random() % 4];
    line += ",+31 20 " + std::to_string(1000000 + random() % 9000000);
    line += ",person" + std::to_string(random()) + "@example.org";
    line += ",\"Keizersgracht " + std::to_string(random() % 900) + "\nSecond line\"";
    line += ",Amsterdam,Some note text that makes the record a little longer than it is\n";
    out << line;
    written += line.size();
  }
  return file;
}

double Seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// Reports as the load thread does, without a display.
class BareObserver final : public ABProgressObserver {
 public:
  bool ProgressStep(const ABRecord&) override {
    mState.Progress(++mSteps);
    mState.CountStatus(mTexts, "LoadLoadedRecordStatus", mSteps, mTotal);
    return mState.Canceled();
  }
  void ProgressLength(std::int64_t count) override { mTotal = count; }
  void ProgressEnded() override {}
  void ProgressStarted() override {}

 private:
  // Nothing reads the status here, so no language is needed to build it.
  ABStatusTexts mTexts;
  ABProgressState mState;
  std::int64_t mSteps = 0;
  std::int64_t mTotal = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  const char* size = ::getenv("QB_BENCH_IMPORT_MB");
  const std::size_t megabytes = size ? std::strtoul(size, nullptr, 10) : 100;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qb_bench_ui_load";
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = Generate(dir / "contacts.csv", megabytes);
  const double fileMB = static_cast<double>(std::filesystem::file_size(file)) / 1e6;

  QMainWindow window;
  window.setCentralWidget(new QLabel("bench"));
  window.show();

  std::printf("file: %.1f MB\n", fileMB);
  for (int round = 0; round < 3; ++round) {
    // Bare: the same load on this thread, no display.
    auto start = std::chrono::steady_clock::now();
    std::size_t records = 0;
    {
      ABImportFile bare(file, TextEncoding::Utf8);
      BareObserver observer;
      bare.Load(&observer);
      records = bare.RecordCount();
    }
    const double bareSeconds = Seconds(std::chrono::steady_clock::now() - start);

    // Bare on a thread of its own: a new thread allocates from its own malloc arena, which costs
    // page faults that the main thread's warm heap does not; this tells that cost from the sheet's.
    start = std::chrono::steady_clock::now();
    std::thread([&] {
      ABImportFile bare(file, TextEncoding::Utf8);
      BareObserver observer;
      bare.Load(&observer);
    }).join();
    const double bareThreadSeconds = Seconds(std::chrono::steady_clock::now() - start);

    // Through the load thread, with the sheet refreshed at display rate.
    start = std::chrono::steady_clock::now();
    std::size_t sheetRecords = 0;
    {
      ABImportFile loaded(file, TextEncoding::Utf8);
      ABProgressWindow sheet(&window);
      sheet.Message("Loading contacts.csv");
      ABLoadThread thread(loaded, sheet);
      sheet.Run(thread);
      sheetRecords = loaded.RecordCount();
    }
    const double sheetSeconds = Seconds(std::chrono::steady_clock::now() - start);
    std::printf(
        "round %d: bare %.3f s (%zu records, %.0f MB/s); bare on a thread %.3f s;"
        " load thread + sheet %.3f s (%zu records); ratio to bare %.3f, to bare on a"
        " thread %.3f\n",
        round + 1, bareSeconds, records, fileMB / bareSeconds, bareThreadSeconds, sheetSeconds,
        sheetRecords, sheetSeconds / bareSeconds, sheetSeconds / bareThreadSeconds);
  }

  // Cancel: pressed 300 ms into the load; timed from the press to the worker's end.
  for (int round = 0; round < 5; ++round) {
    ABImportFile loaded(file, TextEncoding::Utf8);
    ABProgressWindow sheet(&window);
    ABLoadThread thread(loaded, sheet);
    std::chrono::steady_clock::time_point pressed;
    std::chrono::steady_clock::time_point stopped;
    QTimer::singleShot(300, [&] {
      pressed = std::chrono::steady_clock::now();
      QTest::mouseClick(sheet.findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
    });
    sheet.Run(thread);
    stopped = std::chrono::steady_clock::now();
    std::printf("cancel %d: press to worker stop %.2f ms (stopped after %lld records)\n", round + 1,
                Seconds(stopped - pressed) * 1000, static_cast<long long>(thread.RecordIndex()));
  }
  std::filesystem::remove_all(dir);
  return 0;
}
