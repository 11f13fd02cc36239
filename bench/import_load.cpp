// Loads a generated contact file of about 100 MB (QB_BENCH_IMPORT_MB sets another size) in four
// variants: CSV and tab-delimited, UTF-8 and Windows Latin 1. Reports MB/s, records/s and, from a
// child process per variant, the peak memory of one load.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "import/ABImportFile.h"
#include "import/ABProgressObserver.h"

namespace {

// Reports as a load thread does: counts steps and hands back a cancel flag.
class ThreadLikeObserver final : public ABProgressObserver {
 public:
  // Counts with relaxed ordering because only the count matters, not its order against other
  // memory. It returns the cancel flag, but mCancel is never set, so every load runs to its end.
  bool ProgressStep(const ABRecord&) override {
    mSteps.fetch_add(1, std::memory_order_relaxed);
    return mCancel.load(std::memory_order_relaxed);
  }
  // Keeps the total the load announces. This code never reads it back.
  void ProgressLength(std::int64_t count) override {
    mTotal.store(count, std::memory_order_relaxed);
  }
  void ProgressEnded() override {}
  void ProgressStarted() override {}

 private:
  std::atomic<std::int64_t> mSteps{0};
  std::atomic<std::int64_t> mTotal{0};
  std::atomic<bool> mCancel{false};
};

// One of the four benchmark files. Generate fills size from the file on disk. MeasurePeak fills
// peakMB and loadMB, which stay 0 when the child's load fails, and Load divides loadMB by size for
// peak_x_file.
struct Variant {
  std::string name;
  bool csv;
  TextEncoding encoding;
  std::filesystem::path file;
  std::uintmax_t size = 0;
  double peakMB = 0;
  double loadMB = 0;
};

// Picked with random() % size. Every non-ASCII letter in these lists lies in U+0080 to U+00FF,
// which ToWindowsLatin1 requires. The comma in one company and the quotes in one note test CSV
// quoting, and the empty entries make empty fields.
const std::vector<std::string> kFirstNames = {
    "Frédérique", "Jan",  "Zoë",   "Pieter", "Anaïs",  "Sophie", "Çedille", "Thomas",
    "José",       "Emma", "Søren", "Lucas",  "Noémie", "Daan",   "Inès",    "Willem"};
const std::vector<std::string> kLastNames = {
    "Müller", "de Vries", "Jansen", "Dubois", "Bakker", "Lefèvre", "van den Berg", "Martin",
    "Smit",   "Peña",     "Visser", "Garçon", "Meijer", "Bernard", "Mulder",       "Brouwer"};
const std::vector<std::string> kCompanies = {
    "Acme Holding B.V.",         "Boulangerie Lumière", "Smith, Jones & Co", "De Gouden Draak",
    "Société Générale d'Import", "Kaashandel Noord",    "Ateliers Réunis",   ""};
const std::vector<std::string> kStreets = {"Keizersgracht", "Rue de la Paix",
                                           "Dorpsstraat",   "Avenue des Champs-Élysées",
                                           "Hoofdweg",      "Marktplein"};
const std::vector<std::string> kCities = {"Amsterdam", "Paris",  "Utrecht", "Liège",
                                          "Rotterdam", "Genève", "Gent",    "Zürich"};
const std::vector<std::string> kNotes = {"Customer since 2003; prefers e-mail",
                                         "Met at the trade fair in Köln",
                                         "Said \"call me\" after five",
                                         "",
                                         "Allergic to peanuts, send flowers instead",
                                         "Vegetarisch; verjaardag in maart"};

// Keeps only ASCII, lowercases A to Z, and drops spaces and every byte of 0x80 or more. For
// example, "Frédérique" becomes "frdrique" and "de Vries" becomes "devries".
std::string AsciiLower(std::string text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 'A' && c <= 'Z') {
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if (c < 0x80 && c != ' ') {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Always wraps the value in quotes and doubles each quote inside it. For example, Said "call me"
// becomes "Said ""call me""", and an empty value becomes "".
std::string CsvQuoted(const std::string& value) {
  std::string out = "\"";
  for (char c : value) {
    out += c == '"' ? "\"\"" : std::string(1, c);
  }
  return out + "\"";
}

// The names above use only Latin-1 letters, so UTF-8's two-byte forms map straight to bytes.
std::string ToWindowsLatin1(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // A lead byte 0xC2 passes its continuation byte through unchanged (U+0080 to U+00BF). A lead
    // byte 0xC3 adds 0x40, so é (C3 A9) becomes E9 and ü (C3 BC) becomes FC. Every other byte is
    // copied as it is.
    if (c == 0xC2 || c == 0xC3) {
      const auto next = static_cast<unsigned char>(utf8[++i]);
      out.push_back(static_cast<char>(c == 0xC3 ? next + 0x40 : next));
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// The picks and the number draw from the generator in a fixed order, so the same seed always
// yields the same sequence of rows.
std::string Row(std::mt19937& random, bool csv) {
  auto pick = [&](const std::vector<std::string>& list) -> const std::string& {
    return list[random() % list.size()];
  };
  const std::string first = pick(kFirstNames);
  const std::string last = pick(kLastNames);
  const std::string company = pick(kCompanies);
  // The number is 0 to 9999. 1000 + n % 9000 keeps four digits (1000 to 9999). For example, n =
  // 9500 gives phone 1500 and mobile 1000 + 66500 % 9000 = 4500.
  const unsigned number = random() % 10000;
  const std::string phone = "+31 20 555 " + std::to_string(1000 + number % 9000);
  const std::string mobile = "+31 6 5555 " + std::to_string(1000 + (number * 7) % 9000);
  const std::string email = AsciiLower(first) + "." + AsciiLower(last) + "@example.com";
  const std::string street = pick(kStreets) + " " + std::to_string(1 + number % 300);
  const std::string city = pick(kCities);
  const std::string note = pick(kNotes);
  // In CSV, the company, address and note are quoted, and the address's newline makes one record
  // span two lines. The tab form joins street and city with ", " and quotes nothing, since no list
  // entry holds a tab. Both forms end rows with CRLF.
  if (csv) {
    return first + "," + last + "," + CsvQuoted(company) + "," + phone + "," + mobile + "," +
           email + "," + CsvQuoted(street + "\n" + city) + "," + CsvQuoted(note) + "\r\n";
  }
  return first + "\t" + last + "\t" + company + "\t" + phone + "\t" + mobile + "\t" + email + "\t" +
         street + ", " + city + "\t" + note + "\r\n";
}

// The fixed seed gives every variant and every run the same rows. It writes chunks of at least 1
// MiB until the bytes written reach targetBytes, so the file ends up above the target by part of a
// chunk. For a 100 MB target that is 96 chunks, about 100.7 MB. A target no larger than the header
// writes nothing.
void Generate(Variant& variant, std::uintmax_t targetBytes) {
  std::mt19937 random(20240611);
  std::ofstream out(variant.file, std::ios::binary);
  std::string chunk;
  std::uintmax_t written = 0;
  const bool latin1 = variant.encoding == TextEncoding::WindowsLatin1;
  std::string header = variant.csv ? "First,Last,Company,Work phone,Mobile,E-mail,Address,Note\r\n"
                                   : "First\tLast\tCompany\tWork phone\tMobile\tE-mail\tAddress\t"
                                     "Note\r\n";
  chunk = header;
  while (written + chunk.size() < targetBytes) {
    // Rows are converted before they are appended, so the 1 MiB limit counts the encoded bytes.
    while (chunk.size() < (1 << 20)) {
      const std::string row = Row(random, variant.csv);
      chunk += latin1 ? ToWindowsLatin1(row) : row;
    }
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    written += chunk.size();
    chunk.clear();
  }
  out.close();
  variant.size = std::filesystem::file_size(variant.file);
}

// Rows of short fields, where what a load keeps per record weighs most against the text: three
// fields of about 20 bytes a row, or five of about 60.
void GenerateShort(const std::filesystem::path& file, std::size_t rows, int fields) {
  // Same seed as Generate, and no header row. Three fields give rows such as "Jan,Smit,5551234".
  // fields == 5 adds an e-mail and a city, and any other value gives three fields. Chunks are
  // flushed at 1 MiB, and the rest is written after the loop.
  static const std::vector<std::string> kFirst = {"Jan", "Anna", "Piet", "Emma", "Daan", "Zoë"};
  static const std::vector<std::string> kLast = {"Smit", "Bakker", "Visser", "Jansen", "Mulder"};
  std::mt19937 random(20240611);
  std::ofstream out(file, std::ios::binary);
  std::string chunk;
  for (std::size_t row = 0; row < rows; ++row) {
    const std::string& first = kFirst[random() % kFirst.size()];
    const std::string& last = kLast[random() % kLast.size()];
    const std::string number = std::to_string(5550000 + random() % 10000);
    chunk += first + "," + last + "," + number;
    if (fields == 5) {
      chunk += "," + AsciiLower(first) + "." + AsciiLower(last) + "@example.com," +
               kCities[random() % kCities.size()];
    }
    chunk += "\r\n";
    if (chunk.size() >= (1 << 20)) {
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      chunk.clear();
    }
  }
  out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
}

// The second number in /proc/self/statm is the resident size in pages. It is scaled to KiB, for
// example by 4 for 4096-byte pages.
long ResidentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Loads once in a child process so that one variant's memory does not mask another's.
void MeasurePeak(Variant& variant) {
  // The child measures its resident memory, loads once, and sends three longs through the pipe
  // before _exit: success, ru_maxrss in KiB, and the memory before the load. A short read or a
  // failed load prints an error and leaves peakMB and loadMB at 0.
  int channel[2];
  if (pipe(channel) != 0) {
    return;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const long before = ResidentKilobytes();
    ThreadLikeObserver observer;
    ABImportFile file(variant.file, variant.encoding);
    const bool loaded = file.Load(&observer);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long result[3] = {loaded ? 1L : 0L, usage.ru_maxrss, before};
    const ssize_t ignored = write(channel[1], result, sizeof result);
    (void)ignored;
    _exit(0);
  }
  close(channel[1]);
  long result[3] = {0, 0, 0};
  const ssize_t got = read(channel[0], result, sizeof result);
  close(channel[0]);
  waitpid(child, nullptr, 0);
  if (got != sizeof result || result[0] != 1) {
    std::fprintf(stderr, "%s: load failed in the child process\n", variant.name.c_str());
    return;
  }
  const double fileMB = static_cast<double>(variant.size) / 1e6;
  // Converts KiB to decimal MB: 150000 KiB × 1024 / 1e6 = 153.6 MB. loadMB subtracts the memory
  // already resident before the load.
  variant.peakMB = static_cast<double>(result[1]) * 1024 / 1e6;
  variant.loadMB = static_cast<double>(result[1] - result[2]) * 1024 / 1e6;
  std::printf(
      "%s: file %.1f MB, peak memory: %.1f MB (%.2f x file size), of it the load %.1f MB "
      "(%.2f x file size)\n",
      variant.name.c_str(), fileMB, variant.peakMB, variant.peakMB / fileMB, variant.loadMB,
      variant.loadMB / fileMB);
}

// Each iteration loads into a new ABImportFile. Timing pauses while it is destroyed. records keeps
// the last iteration's count, and the bytes processed are iterations × file size. For example,
// with loadMB 250 and a 100 MB file, peak_x_file is 2.5.
void Load(benchmark::State& state, const Variant* variant) {
  std::size_t records = 0;
  for (auto _ : state) {
    ThreadLikeObserver observer;
    auto file = std::make_unique<ABImportFile>(variant->file, variant->encoding);
    if (!file->Load(&observer)) {
      state.SkipWithError("load failed");
      return;
    }
    records = file->RecordCount();
    // Keeps the loaded records in use so the load cannot be optimized away.
    benchmark::DoNotOptimize(file->Records().data());
    // Freeing the records is not part of loading.
    state.PauseTiming();
    file.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * variant->size));
  state.counters["records/s"] = benchmark::Counter(
      static_cast<double>(records * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["records"] = static_cast<double>(records);
  state.counters["peak_x_file"] =
      static_cast<double>(variant->loadMB) / (static_cast<double>(variant->size) / 1e6);
}

// The four files of the benchmark, in `folder`.
std::vector<Variant> Variants(const std::filesystem::path& folder) {
  // The name, format, encoding and file of each variant. size, peakMB and loadMB start at 0.
  return {
      {"CSV UTF-8", true, TextEncoding::Utf8, folder / "contacts-utf8.csv"},
      {"CSV Windows Latin 1", true, TextEncoding::WindowsLatin1, folder / "contacts-1252.csv"},
      {"Tab UTF-8", false, TextEncoding::Utf8, folder / "contacts-utf8.txt"},
      {"Tab Windows Latin 1", false, TextEncoding::WindowsLatin1, folder / "contacts-1252.txt"},
  };
}

// For bench/compare_load.sh, which times this load beside other readers of the same files:
// loads `path` `count` times as Load does and prints one line per load, "SECONDS RECORDS
// RSS_BEFORE_KB PEAK_KB CPU_SECONDS" (the resident memory before the first load, the peak so far,
// and the processor time, which other work on a busy machine disturbs less than the seconds).
int LoadOnly(const char* path, const char* encodingName, int count) {
  // The memory before is taken once, before the first load. ru_maxrss is the process's peak so far
  // and never falls between loads. The seconds and processor time are read before the file is
  // freed at the end of the iteration. A count of 0 or less prints nothing and returns 0.
  TextEncoding encoding = TextEncoding::Utf8;
  if (!ParseTextEncoding(encodingName, encoding)) {
    std::fprintf(stderr, "unknown encoding %s\n", encodingName);
    return 2;
  }
  const long before = ResidentKilobytes();
  for (int i = 0; i < count; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    ThreadLikeObserver observer;
    auto file = std::make_unique<ABImportFile>(path, encoding);
    if (!file->Load(&observer)) {
      std::fprintf(stderr, "%s: load failed\n", path);
      return 1;
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.6f %zu %ld %ld %.6f\n", seconds.count(), file->RecordCount(), before,
                usage.ru_maxrss, cpuSeconds);
  }
  return 0;
}

}  // namespace

// Text in QB_BENCH_IMPORT_MB that does not parse gives 0, and Generate then leaves every file
// empty.
int main(int argc, char** argv) {
  std::uintmax_t megabytes = 100;
  if (const char* size = getenv("QB_BENCH_IMPORT_MB")) {
    megabytes = std::strtoull(size, nullptr, 10);
  }
  // Hidden modes of bench/compare_load.sh and bench/short_rows.sh: write the four files (or the
  // two files of short rows, ROWS rows each) into a folder and exit, or time the load of one file.
  const std::string mode = argc > 1 ? argv[1] : "";
  // The hidden modes are checked before benchmark::Initialize, so their arguments are never read
  // as benchmark flags.
  if (mode == "--generate-short" && argc == 4) {
    const auto rows = static_cast<std::size_t>(std::strtoull(argv[3], nullptr, 10));
    GenerateShort(std::filesystem::path(argv[2]) / "short3.csv", rows, 3);
    GenerateShort(std::filesystem::path(argv[2]) / "short5.csv", rows, 5);
    return 0;
  }
  if (mode == "--generate-only" && argc == 3) {
    for (Variant& variant : Variants(argv[2])) {
      Generate(variant, megabytes * 1000 * 1000);
    }
    return 0;
  }
  // The load count defaults to 1 when no fifth argument is given.
  if (mode == "--load-only" && (argc == 4 || argc == 5)) {
    return LoadOnly(argv[2], argv[3], argc == 5 ? std::atoi(argv[4]) : 1);
  }
  benchmark::Initialize(&argc, argv);
  std::string pattern =
      (std::filesystem::temp_directory_path() / "quillbrook-bench-import-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in pattern in place, so pattern afterwards names the folder it
  // created.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path folder = pattern;
  std::vector<Variant> variants = Variants(folder);
  // Every variant is generated and measured before any benchmark runs. Load keeps a pointer into
  // variants, so the vector must not grow until RunSpecifiedBenchmarks returns.
  for (Variant& variant : variants) {
    Generate(variant, megabytes * 1000 * 1000);
    MeasurePeak(variant);
    benchmark::RegisterBenchmark(("Load/" + variant.name).c_str(), Load, &variant)
        ->Unit(benchmark::kMillisecond);
  }
  // Prints the peak-memory lines before the benchmark table.
  std::fflush(stdout);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Removes the generated files once every benchmark has finished with them.
  std::filesystem::remove_all(folder);
  return 0;
}
