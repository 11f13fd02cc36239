/*
 * Checks that GuessEncoding names the encoding in which sample bytes read cleanly, and how
 * ABImportFile uses that guess. With detection off, a file that reads badly in the chosen encoding
 * still loads, with replacement characters, and offers a SuggestedEncoding. With
 * DetectEncoding(true), the file is read in the guessed encoding and nothing is suggested. Further
 * tests cover UTF-16 without a byte-order mark and the loads that must suggest nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/ABImportFile.h"
#include "import/EncodingGuess.h"
#include "import/TextDecoder.h"
#include "support/TestSupport.h"

namespace {

using namespace std::string_literals;

// One sample: the bytes, a label for failure traces, and the encoding GuessEncoding must return
// for them.
struct Case {
  const char* name;
  std::string bytes;
  TextEncoding expected;
};

// Real bytes of names and addresses as Windows, classic Mac OS and Unix programs wrote them.
const std::vector<Case> kCases = {
    {"Windows Latin 1, German with typographic punctuation",
     "Name,Note\r\nM\xFCller,J\xFCrgen\r\nO\x92"
     "Brien,\x93"
     "Bob\x94 \x96 Dublin\r\n",
     TextEncoding::WindowsLatin1},
    {"Windows Latin 1, French with one apostrophe",
     "Nom;Pr\xE9nom\r\nLef\xE8vre;H\xE9l\xE8ne\r\nFran\xE7ois;l\x92\xE9t\xE9\r\n",
     TextEncoding::WindowsLatin1},
    {"Windows Latin 1, Dutch with a euro amount",
     "Achternaam,Bedrag\r\nvan Ro\xEB,\x80 12\r\nDani\xEBl,\x80 7\r\n",
     TextEncoding::WindowsLatin1},
    {"a Windows export without bytes below 0xA0 (ISO Latin 1 reads it alike)",
     testsupport::ReadFile(testsupport::Fixture("import/fixtures/accents-cp1252.csv")),
     TextEncoding::IsoLatin1},
    {"Windows Latin 1 with euro amounts only",
     "Name,Budget\r\nSmith,\x80 500\r\nJones,\x80"
     "75\r\n",
     TextEncoding::WindowsLatin1},
    {"Mac OS Roman, German",
     "Name\tStra\xA7"
     "e\rM\x9Fller\tK\x9Aln\rJ\x8Ager\tM\x9Fnchen\r",
     TextEncoding::MacRoman},
    {"Mac OS Roman, French",
     "Lef\x8Fvre\tH\x8El\x8Fne\rFran\x8Dois\tM\x88"
     "con\r",
     TextEncoding::MacRoman},
    {"Mac OS Roman, Dutch", "Dani\x91l\tCitro\x91n\rZo\x91\tGenev\x8Fve\r", TextEncoding::MacRoman},
    {"Mac OS Roman, the tests' own accents fixture",
     testsupport::ReadFile(testsupport::Fixture("import/fixtures/accents-macroman.txt")),
     TextEncoding::MacRoman},
    {"Mac OS Roman without bytes below 0xA0",
     "Stra\xA7"
     "e 1\nGro\xA7"
     "e Allee\n",
     TextEncoding::MacRoman},
    {"ISO Latin 1, German",
     "M\xFCller,Stra\xDF"
     "e 4,K\xF6ln\n",
     TextEncoding::IsoLatin1},
    {"ISO Latin 1, French and Dutch", "H\xE9l\xE8ne,Dani\xEBl,Fran\xE7ois\n",
     TextEncoding::IsoLatin1},
    {"plain ASCII", "First,Last\nJohn,Smith\n", TextEncoding::Utf8},
    {"valid UTF-8",
     "M\xC3\xBCller,Stra\xC3\x9F"
     "e,\xE2\x80\x9C"
     "Bob\xE2\x80\x9D\n",
     TextEncoding::Utf8},
    {"UTF-8 with one damaged byte among many sound ones",
     "M\xC3\xBCller,J\xC3\xBCrgen,K\xC3\xB6ln,Stra\xC3\x9F"
     "e,\xFC\n",
     TextEncoding::Utf8},
    {"no bytes", "", TextEncoding::Utf8},
};

// Comparing the names rather than the enum values makes a mismatch print readable encoding names.
TEST(EncodingGuessTest, namesTheEncodingInWhichTheBytesReadCleanly) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextEncodingName(GuessEncoding(c.bytes)), TextEncodingName(c.expected));
  }
}

// One file holding Windows Latin 1 bytes (0xFC for ü, 0x92 for the apostrophe) is loaded twice,
// first as UTF-8 and then with detection on.
TEST(EncodingGuessTest, fileReadAsUtf8SuggestsTheEncodingOrDetectsIt) {
  testsupport::TempDir folder;
  const auto path = folder.Write("people.csv",
                                 "First,Last\r\nJ\xFCrgen,M\xFCller\r\nO\x92"
                                 "Brien,Sean\r\n");
  {
    ABImportFile file(path, TextEncoding::Utf8);
    ASSERT_TRUE(file.Load(nullptr));
    ASSERT_TRUE(file.SuggestedEncoding().has_value());
    EXPECT_EQ(*file.SuggestedEncoding(), TextEncoding::WindowsLatin1);
    // The load itself is as before: the bad bytes became replacement characters.
    EXPECT_EQ(file.Record(1).Fields()[1], "M\xEF\xBF\xBDller");
    EXPECT_EQ(file.Encoding(), TextEncoding::Utf8);
  }
  {
    // With detection on, the chosen System encoding gives way to the guess, so 0xFC reads as ü (C3
    // BC) and 0x92 as U+2019 (E2 80 99).
    ABImportFile file(path, TextEncoding::System);
    file.DetectEncoding(true);
    ASSERT_TRUE(file.Load(nullptr));
    EXPECT_FALSE(file.SuggestedEncoding().has_value());
    EXPECT_EQ(file.Encoding(), TextEncoding::WindowsLatin1);
    EXPECT_EQ(file.Record(1).Fields()[1], "M\xC3\xBCller");
    EXPECT_EQ(file.Record(2).Fields()[0],
              "O\xE2\x80\x99"
              "Brien");
  }
}

// UTF-16 without a byte-order mark, in either order, ASCII only or with accents: zero bytes at
// every other place show it. Detection reads it so; the default load advises it.
TEST(EncodingGuessTest, utf16WithoutByteOrderMarkIsKnownByItsZeroBytes) {
  const std::u16string text = u"Name\tCity\r\nJo\u00EBlle\tK\u00F6ln\r\nAnn\tBonn\r\n";
  const std::u16string ascii = u"Name\tCity\r\nAnn\tBonn\r\n";
  // Splits each 16-bit unit into two bytes in the chosen order, e.g. 'N' (0x004E) gives "\0N"
  // big-endian and "N\0" little-endian; every unit here, ë and ö included, is below 0x100, so
  // every other byte is zero.
  auto bytes = [](std::u16string_view units, bool bigEndian) {
    std::string out;
    for (const char16_t unit : units) {
      const char high = static_cast<char>(unit >> 8);
      const char low = static_cast<char>(unit & 0xFF);
      out += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return out;
  };
  testsupport::TempDir folder;
  for (const bool bigEndian : {false, true}) {
    // Four runs: both byte orders, each with the accented text and the ASCII-only text; the trace
    // tells them apart by unit count.
    for (const std::u16string* units : {&text, &ascii}) {
      SCOPED_TRACE(testing::Message() << "big-endian " << bigEndian << ", " << units->size());
      const std::string raw = bytes(*units, bigEndian);
      EXPECT_TRUE(TextDecoder::LooksLikeUtf16(raw));
      EXPECT_EQ(GuessEncoding(raw), TextEncoding::Utf16);
      const auto path = folder.Write("unicode.txt", raw);
      {
        ABImportFile file(path, TextEncoding::Utf8);
        file.DetectEncoding(true);
        ASSERT_TRUE(file.Load(nullptr));
        EXPECT_EQ(file.Encoding(), TextEncoding::Utf16);
        EXPECT_FALSE(file.SuggestedEncoding().has_value());
        // The lines are tab-separated, so each record has two fields, and the last field of record
        // 1 is "Köln" in UTF-8 or "Bonn".
        EXPECT_EQ(file.Record(1).Fields().back(), units == &text ? "K\xC3\xB6ln" : "Bonn");
        EXPECT_EQ(file.FieldCount(), 2u);
      }
      {
        // Without detection the load reads in the chosen encoding and only advises UTF-16;
        // comparing the optional with a plain value also checks that it is set.
        ABImportFile file(path, TextEncoding::System);
        ASSERT_TRUE(file.Load(nullptr));
        EXPECT_EQ(file.SuggestedEncoding(), TextEncoding::Utf16);
      }
    }
  }
  // Text with a few NULs, or none, is not UTF-16.
  for (const std::string& other :
       {"Name,City\nAnn,Bonn\n"s, "a\0b,c\nd,e\0\n"s, "\0\0\0\0"s, "A\0"s}) {
    EXPECT_FALSE(TextDecoder::LooksLikeUtf16(other)) << other;
  }
}

TEST(EncodingGuessTest, cleanFilesAndChosenEncodingsSuggestNothing) {
  testsupport::TempDir folder;
  // chosen goes to the constructor, detect to DetectEncoding, and read is the encoding the load
  // must end up using.
  struct Load {
    const char* name;
    std::string bytes;
    TextEncoding chosen;
    bool detect;
    TextEncoding read;
  };
  const std::vector<Load> loads = {
      {"valid UTF-8", "M\xC3\xBCller\n", TextEncoding::Utf8, false, TextEncoding::Utf8},
      {"valid UTF-8, detected", "M\xC3\xBCller\n", TextEncoding::MacRoman, true,
       TextEncoding::Utf8},
      {"Latin 1 read as chosen", "M\xFCller\n", TextEncoding::IsoLatin1, false,
       TextEncoding::IsoLatin1},
      {"UTF-16 by its byte-order mark, detected", std::string("\xFF\xFEM\0\xFC\0\n\0", 8),
       TextEncoding::Utf8, true, TextEncoding::Utf16},
      {"invalid UTF-8 behind a UTF-8 byte-order mark", "\xEF\xBB\xBFM\xFCller\n",
       TextEncoding::Utf8, false, TextEncoding::Utf8},
  };
  for (const Load& load : loads) {
    SCOPED_TRACE(load.name);
    ABImportFile file(folder.Write("clean.txt", load.bytes), load.chosen);
    file.DetectEncoding(load.detect);
    ASSERT_TRUE(file.Load(nullptr));
    EXPECT_FALSE(file.SuggestedEncoding().has_value());
    EXPECT_EQ(file.Encoding(), load.read);
    // Every load must give "M" as its first character, so any byte-order mark is gone from the
    // first field.
    EXPECT_EQ(file.Record(0).Fields()[0].substr(0, 1), "M");
  }
}

}  // namespace
