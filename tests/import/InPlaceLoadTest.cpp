// The loaders read the whole file into one buffer, count its lines and check its UTF-8 a piece at
// a time as it arrives, and unquote CSV values in place. These tests hold them to the CSV parser
// and to plain line counts on text whose tricky bytes fall on every kind of boundary.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ParsedLines.h"
#include "base/ByteScan.h"
#include "import/ABImportFile.h"
#include "import/ABProgressObserver.h"
#include "support/TestSupport.h"

namespace {

// Remembers the announced total and how many records were stepped through.
class CountingObserver final : public ABProgressObserver {
 public:
  bool ProgressStep(const ABRecord&) override {
    ++steps;
    return false;
  }
  void ProgressLength(std::int64_t count) override { length = count; }
  void ProgressEnded() override {}
  void ProgressStarted() override {}

  std::int64_t length = -1;
  std::size_t steps = 0;
};

// Text made mostly of the bytes that matter to a CSV reader, so that quotes, separators, blanks
// and line breaks meet in every order.
std::string RandomText(std::mt19937& random, std::size_t size) {
  static const std::vector<std::string> kPieces = {
      "a", "bc", "\"", "\"\"", ",", ";", "\t", " ", "\r", "\n", "\r\n", "é", "€", "x y", "\f"};
  std::string text;
  while (text.size() < size) {
    text += kPieces[random() % kPieces.size()];
  }
  return text;
}

// Line breaks CR, LF and CR LF, each once; and the lines that hold more than blanks.
struct LineCounts {
  std::size_t breaks = 0;
  std::size_t linesWithText = 0;
};

LineCounts CountLines(const std::string& text) {
  LineCounts counts;
  bool textInLine = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      ++counts.breaks;
      counts.linesWithText += textInLine ? 1 : 0;
      textInLine = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
      }
    } else if (c != ' ' && c != '\t' && c != '\f' && c != '\v') {
      textInLine = true;
    }
  }
  counts.linesWithText += textInLine ? 1 : 0;
  return counts;
}

// The fields of each non-blank line split at tabs.
Lines SplitTabs(const std::string& text) {
  Lines lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      end = text.size();
    }
    const std::string line = text.substr(start, end - start);
    if (line.find_first_not_of(" \t\f\v") != std::string::npos) {
      std::vector<std::string> fields;
      std::size_t from = 0;
      for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
        fields.push_back(line.substr(from, tab - from));
      }
      fields.push_back(line.substr(from));
      lines.push_back(fields);
    }
    start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

TEST(InPlaceLoadTest, csvLoaderReadsWhatTheParserReadsWithAnySeparator) {
  testsupport::TempDir folder;
  std::mt19937 random(7);
  std::size_t unclosed = 0;
  for (const char separator : {',', ';', '\t', ' '}) {
    for (const std::size_t size : {1, 2, 63, 64, 65, 130, 1000, 5000}) {
      for (int round = 0; round < 20; ++round) {
        const std::string text = RandomText(random, size);
        SCOPED_TRACE(testing::Message()
                     << "separator " << int(separator) << ", text \"" << text << "\"");
        ABImportFile file(folder.Write("random.csv", text), TextEncoding::Utf8);
        file.Separator(separator);
        CountingObserver observer;
        // A quote that is never closed fails the load, naming the line the parser names.
        if (const std::size_t line = UnclosedQuoteLine(text, separator); line > 0) {
          ASSERT_FALSE(file.Load(&observer));
          EXPECT_EQ(file.LastError().code, ABLoadError::Code::UnclosedQuote);
          EXPECT_EQ(file.LastError().arguments.at(1), std::to_string(line));
          EXPECT_EQ(file.RecordCount(), 0u);
          ++unclosed;
          continue;
        }
        ASSERT_TRUE(file.Load(&observer));
        ASSERT_EQ(Records(file), Parse(text, separator));
        EXPECT_EQ(observer.length, static_cast<std::int64_t>(CountLines(text).breaks + 1));
      }
    }
  }
  // The random texts take both ways.
  EXPECT_GT(unclosed, 0u);
}

TEST(InPlaceLoadTest, tabLoaderSplitsAndCountsLikeAPlainReading) {
  testsupport::TempDir folder;
  std::mt19937 random(11);
  for (const std::size_t size : {1, 64, 65, 200, 4000}) {
    for (int round = 0; round < 30; ++round) {
      const std::string text = RandomText(random, size);
      SCOPED_TRACE(testing::Message() << "text \"" << text << "\"");
      ABImportFile file(folder.Write("random.txt", text), TextEncoding::Utf8);
      CountingObserver observer;
      ASSERT_TRUE(file.Load(&observer));
      // Now and then the quotes fall so that the text reads as CSV with tabs.
      if (file.QuotesFields()) {
        ASSERT_EQ(Records(file), Parse(text, '\t'));
        continue;
      }
      ASSERT_EQ(Records(file), SplitTabs(text));
      EXPECT_EQ(observer.length, static_cast<std::int64_t>(CountLines(text).linesWithText));
    }
  }
}

// The file arrives in pieces (64 KiB, then 1 MiB at a time): a CR LF pair, a blank line or a
// UTF-8 sequence cut in two by a piece's end must count and check as if whole.
TEST(InPlaceLoadTest, piecesCutAnywhereReadAsOneText) {
  struct Case {
    const char* name;
    std::string across;
  };
  const std::vector<Case> cases = {
      {"CR LF", "\r\n"},
      {"blank line", "\n \t \n"},
      {"two-byte letter", "é"},
      {"three-byte sign", "€"},
      {"four-byte emoji", "\xF0\x9F\x98\x80"},
  };
  testsupport::TempDir folder;
  for (const std::size_t boundary : {std::size_t{64} << 10, (std::size_t{64} << 10) + (1 << 20)}) {
    for (const Case& c : cases) {
      for (std::size_t before = 0; before <= c.across.size(); ++before) {
        SCOPED_TRACE(testing::Message()
                     << c.name << " with " << before << " bytes before " << boundary);
        std::string text;
        while (text.size() < boundary - before - 40) {
          text += "Anna\tde Vries\r\n";
        }
        text.append(boundary - before - text.size(), 'x');
        text += c.across + "end\tx\nlast";
        for (const char* name : {"pieces.txt", "pieces.csv"}) {
          ABImportFile file(folder.Write(name, text), TextEncoding::Utf8);
          CountingObserver observer;
          ASSERT_TRUE(file.Load(&observer));
          EXPECT_FALSE(file.SuggestedEncoding().has_value());
          const LineCounts counts = CountLines(text);
          if (name[7] == 't') {
            EXPECT_EQ(observer.length, static_cast<std::int64_t>(counts.linesWithText));
            EXPECT_EQ(Records(file), SplitTabs(text));
          } else {
            EXPECT_EQ(observer.length, static_cast<std::int64_t>(counts.breaks + 1));
            EXPECT_EQ(Records(file), Parse(text));
          }
        }
      }
    }
  }
}

// A damaged byte anywhere, also right at a piece's end, is found: the file is not UTF-8.
TEST(InPlaceLoadTest, damagedByteAtAPieceEndIsFound) {
  testsupport::TempDir folder;
  for (const std::size_t at : {std::size_t{0}, (std::size_t{64} << 10) - 1, std::size_t{64} << 10,
                               (std::size_t{64} << 10) + (1 << 20) - 1}) {
    SCOPED_TRACE(at);
    std::string text((std::size_t{64} << 10) + (2 << 20), 'a');
    text[at] = '\xE9';
    ABImportFile file(folder.Write("damaged.txt", text), TextEncoding::Utf8);
    ASSERT_TRUE(file.Load(nullptr));
    EXPECT_EQ(file.SuggestedEncoding(), TextEncoding::IsoLatin1);
    EXPECT_EQ(file.Record(0).Field(0).substr(at, 3), "\xEF\xBF\xBD");
  }
}

// Records stay valid, and their copies independent, while the file lives; a copy outlives it.
TEST(InPlaceLoadTest, copiedRecordsOwnTheirText) {
  testsupport::TempDir folder;
  ABRecord copy;
  {
    ABImportFile file(folder.Write("copy.csv", "\"a \"\"b\"\"\",c\n"), TextEncoding::Utf8);
    ASSERT_TRUE(file.Load(nullptr));
    copy = file.Record(0);
    EXPECT_EQ(copy, file.Record(0));
  }
  EXPECT_EQ(copy.Fields(), (std::vector<std::string>{"a \"b\"", "c"}));
  ABRecord longer = copy;
  longer.AppendField("d");
  EXPECT_EQ(longer.Fields(), (std::vector<std::string>{"a \"b\"", "c", "d"}));
  EXPECT_EQ(copy.FieldCount(), 2u);
}

// Values keep their place between quotes and blanks: the index notes up to seven bytes before a
// value in sixteen bits, and takes 32-bit bounds for anything more or for long records.
TEST(InPlaceLoadTest, valuesFarFromTheirSeparatorsKeepTheirPlace) {
  testsupport::TempDir folder;
  std::vector<std::string> lines;
  for (std::size_t blanks = 0; blanks <= 9; ++blanks) {
    const std::string pad(blanks, ' ');
    lines.push_back("a," + pad + "b," + pad + "\"" + pad + "c\"," + pad + "\"d\"\"\"\"\"\"e\",f");
  }
  lines.push_back(std::string(8190, 'x') + ",y");
  lines.push_back(std::string(8200, 'x') + ",\"y\"\"\"");
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\r\n";
  }
  ABImportFile file(folder.Write("places.csv", text), TextEncoding::Utf8);
  ASSERT_TRUE(file.Load(nullptr));
  EXPECT_EQ(Records(file), Parse(text));
  for (const ABRecord& record : file.Records()) {
    EXPECT_EQ(ABRecord(record), record);
  }
}

// A record longer than 8 KiB stores its fields wide.
TEST(InPlaceLoadTest, longRecordsKeepEveryField) {
  testsupport::TempDir folder;
  std::string line;
  std::vector<std::string> fields;
  for (int i = 0; i < 3000; ++i) {
    fields.push_back(std::string(40, static_cast<char>('a' + i % 26)));
    line += (i == 0 ? "" : "\t") + fields.back();
  }
  ABImportFile file(folder.Write("long.txt", line + "\nshort\tline\n"), TextEncoding::Utf8);
  ASSERT_TRUE(file.Load(nullptr));
  ASSERT_EQ(file.RecordCount(), 2u);
  EXPECT_EQ(file.Record(0).Fields(), fields);
  EXPECT_EQ(file.Record(1).Fields(), (std::vector<std::string>{"short", "line"}));
  EXPECT_EQ(ABRecord(file.Record(0)), file.Record(0));
}

}  // namespace

// Short records whose fields lie right between separators keep no index and find a field by its
// separators; every other record keeps its index. Both read what the parser reads, also at the
// length where one turns into the other and past the last field.
TEST(InPlaceLoadTest, shortPlainRecordsReadLikeIndexedOnes) {
  const std::vector<std::string> lines = {
      "a,b,c",
      ",,,",
      "a;b\tc",
      "a\"\"b,c",
      "c,a\"\"b",
      "ab\",c",
      "a\"b,c\"",
      "\"x,y\",z",
      " a,b",
      "a, b",
      std::string(1022, 'x') + ",",
      std::string(1023, 'x') + ",y",
      "y," + std::string(1023, 'x'),
      std::string(1024, ','),
      std::string(1023, ';') + "\t",
  };
  testsupport::TempDir folder;
  for (const char separator : {',', ';', '\t'}) {
    for (const char* lineBreak : {"\r\n", "\n"}) {
      std::string text;
      for (const std::string& line : lines) {
        text += line + lineBreak;
      }
      SCOPED_TRACE(testing::Message() << "separator " << int(separator));
      ABImportFile file(folder.Write("plain.csv", text), TextEncoding::Utf8);
      file.Separator(separator);
      file.KeepSeparator(true);
      ASSERT_TRUE(file.Load(nullptr));
      ASSERT_EQ(Records(file), Parse(text, separator));
      for (const ABRecord& record : file.Records()) {
        EXPECT_EQ(record.Field(record.FieldCount()), "");
        EXPECT_EQ(ABRecord(record), record);
      }
      if (separator == '\t') {
        ABImportFile tabs(folder.Write("plain.txt", text), TextEncoding::Utf8);
        ASSERT_TRUE(tabs.Load(nullptr));
        ASSERT_FALSE(tabs.QuotesFields());
        EXPECT_EQ(Records(tabs), SplitTabs(text));
      }
    }
  }
}

// The loader reads alike whether its block masks and UTF-8 check go 16 or 32 bytes at a time,
// with the tricky bytes on either side of a 32-byte half (96) and a 64-byte block's end (128).
TEST(InPlaceLoadTest, wideAndNarrowMasksReadAlike) {
  const std::vector<std::string> pieces = {
      "\"a,b\r\nc\",d", "\r\n",         "\r\r\n\n", ",\"x\"\"y\",", "\"\"\"\"",
      "\xC3\xA9",       "\xE2\x82\xAC", "\xE9\r\n", "\n \t \n",     "a\tb\t\"c\td\"\n",
  };
  testsupport::TempDir folder;
  for (const std::string& piece : pieces) {
    for (std::size_t before = 92; before <= 132; before += before == 100 ? 24 : 1) {
      std::string text;
      while (text.size() < before) {
        text += "ab,c\td\n";
      }
      text.resize(before);
      text += piece + "tail,x\r\nend";
      for (const char* name : {"masks.csv", "masks.txt"}) {
        SCOPED_TRACE(testing::Message()
                     << name << ", " << before << " bytes before \"" << piece << "\"");
        const std::filesystem::path path = folder.Write(name, text);
        struct Read {
          Lines records;
          std::int64_t length;
          std::optional<TextEncoding> suggested;
        };
        std::vector<Read> reads;
        for (const bool wide : {true, false}) {
          bytescan::UseWideVectors(wide);
          ABImportFile file(path, TextEncoding::Utf8);
          CountingObserver observer;
          const bool loaded = file.Load(&observer);
          bytescan::UseWideVectors(true);
          ASSERT_TRUE(loaded);
          reads.push_back({Records(file), observer.length, file.SuggestedEncoding()});
        }
        EXPECT_EQ(reads[0].records, reads[1].records);
        EXPECT_EQ(reads[0].length, reads[1].length);
        EXPECT_EQ(reads[0].suggested, reads[1].suggested);
        if (!reads[0].suggested && name[6] == 'c') {
          EXPECT_EQ(reads[0].records, Parse(text));
          EXPECT_EQ(reads[0].length, static_cast<std::int64_t>(CountLines(text).breaks + 1));
        }
      }
    }
  }
}
