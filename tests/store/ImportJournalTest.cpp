#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "addressbook/store/ABVCardBatch.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using storetest::FolderNames;
using testsupport::ReadFile;
using testsupport::TempDir;

const std::vector<std::string> kNames = {"a.vcf", "b.vcf", "c.vcf", "d.vcf"};

std::string Content(const std::string& name) {
  return "BEGIN:VCARD\r\nFN:" + name + "\r\nEND:VCARD\r\n";
}

std::string TemporaryOf(const std::string& name) {
  return ".quillbrook-" + name + ".tmp";
}

std::string Hex(std::uint64_t hash) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Commits a batch of the four cards and returns its journal's path.
fs::path CommitBatch(const fs::path& folder) {
  ABVCardBatch batch(folder);
  EXPECT_TRUE(batch.Open()) << batch.LastError();
  for (const std::string& name : kNames) {
    EXPECT_TRUE(batch.Add(name, Content(name))) << batch.LastError();
  }
  EXPECT_TRUE(batch.Commit()) << batch.LastError();
  return folder / batch.JournalName();
}

// The journal as a kill would have left it: cut right after the line that starts with `end`.
void CutJournalAfter(const fs::path& journal, const std::string& end) {
  const std::string text = ReadFile(journal);
  const std::size_t at = text.find("\n" + end);
  ASSERT_NE(at, std::string::npos) << text;
  const std::size_t lineEnd = text.find('\n', at + 1);
  FILE* file = std::fopen(journal.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  const std::string kept = text.substr(0, lineEnd + 1);
  std::fwrite(kept.data(), 1, kept.size(), file);
  std::fclose(file);
}

TEST(ImportJournalTest, shouldListEveryCardBeforeTheNamesAndStayMarkedDone) {
  TempDir temp;
  const fs::path journal = CommitBatch(temp.Path());
  EXPECT_EQ(journal.parent_path(), temp.Path() / ".quillbrook" / "imports");
  const std::vector<std::string> lines = testsupport::Lines(ReadFile(journal));
  ASSERT_EQ(lines.size(), 4 + kNames.size() + 2);
  EXPECT_EQ(lines[0], "Quillbrook import journal 1");
  EXPECT_EQ(lines[1], "folder\t" + temp.Path().string());
  EXPECT_EQ(lines[3], "hash\tfnv1a-64");
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    EXPECT_EQ(lines[4 + i], "card\t" + Hex(ABVCardBatch::ContentHash(Content(kNames[i]))) + "\t" +
                                kNames[i] + "\t" + TemporaryOf(kNames[i]));
  }
  EXPECT_EQ(lines[lines.size() - 2], "named\t4");
  EXPECT_EQ(lines.back(), "done\t4");

  // A later batch leaves a finished journal alone and adds its own.
  ABVCardBatch later(temp.Path());
  ASSERT_TRUE(later.Open());
  EXPECT_TRUE(later.Notes().empty());
  ASSERT_TRUE(later.Add("e.vcf", "E"));
  ASSERT_TRUE(later.Commit());
  EXPECT_EQ(FolderNames(temp.Path() / ".quillbrook" / "imports").size(), 2u);
}

// A batch killed while its cards got their names, in the states a kill can leave: the next batch
// that has the folder to itself finishes it or undoes it, never leaves a part.
TEST(ImportJournalTest, shouldFinishOrUndoABatchKilledWhileItsCardsGotTheirNames) {
  struct Case {
    const char* what;
    // The cards from this index on still had their temporary names.
    std::size_t named;
    // The temporary file of this card is lost (-1: none).
    int lost;
    // Another writer's card took the name of this card (-1: none).
    int taken;
    bool finished;
    // What the next batch says: the import's cards, or those of it it removed.
    ABStoreNote::Kind kind;
    std::size_t count;
  };
  const Case cases[] = {
      {"killed before the first name", 0, -1, -1, true, ABStoreNote::Kind::ImportFinished, 4},
      {"killed halfway", 2, -1, -1, true, ABStoreNote::Kind::ImportFinished, 4},
      {"killed before the done mark", 4, -1, -1, true, ABStoreNote::Kind::ImportFinished, 4},
      {"a temporary file lost", 2, 3, -1, false, ABStoreNote::Kind::ImportUndone, 2},
      {"a name taken by another card", 1, -1, 2, false, ABStoreNote::Kind::ImportUndone, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir temp;
    const fs::path folder = temp.Path() / "contacts";
    fs::create_directories(folder);
    temp.Write("contacts/kept.vcf", "kept");
    const fs::path journal = CommitBatch(folder);
    CutJournalAfter(journal, "named");
    for (std::size_t i = c.named; i < kNames.size(); ++i) {
      fs::rename(folder / kNames[i], folder / TemporaryOf(kNames[i]));
    }
    if (c.lost >= 0) {
      fs::remove(folder / TemporaryOf(kNames[c.lost]));
    }
    if (c.taken >= 0) {
      temp.Write("contacts/" + kNames[c.taken], "another writer's");
    }

    ABVCardBatch next(folder);
    ASSERT_TRUE(next.Open()) << next.LastError();
    ASSERT_EQ(next.Notes().size(), 1u);
    EXPECT_EQ(next.Notes()[0].kind, c.kind);
    EXPECT_EQ(next.Notes()[0].count, c.count);
    EXPECT_EQ(next.Notes()[0].folder, folder.string());
    std::vector<std::string> expected = {".quillbrook", ".quillbrook.lock", "kept.vcf"};
    if (c.finished) {
      expected.insert(expected.end(), kNames.begin(), kNames.end());
      for (const std::string& name : kNames) {
        EXPECT_EQ(ReadFile(folder / name), Content(name));
      }
      EXPECT_TRUE(ReadFile(journal).ends_with("done\t4\nfinished\t" +
                                              std::to_string(kNames.size() - c.named) + "\n"));
    } else {
      EXPECT_FALSE(fs::exists(journal));
    }
    if (c.taken >= 0) {
      expected.push_back(kNames[c.taken]);
      EXPECT_EQ(ReadFile(folder / kNames[c.taken]), "another writer's");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderNames(folder), expected);
  }
}

TEST(ImportJournalTest, shouldTreatAJournalCutBeforeItsEndAsABatchThatNamedNothing) {
  TempDir temp;
  const fs::path journal = CommitBatch(temp.Path());
  CutJournalAfter(journal, "card");
  for (const std::string& name : kNames) {
    fs::rename(temp.Path() / name, temp.Path() / TemporaryOf(name));
  }
  ABVCardBatch next(temp.Path());
  ASSERT_TRUE(next.Open()) << next.LastError();
  ASSERT_EQ(next.Notes().size(), 1u);
  EXPECT_EQ(next.Notes()[0].kind, ABStoreNote::Kind::TemporaryFilesRemoved);
  EXPECT_EQ(next.Notes()[0].count, kNames.size());
  EXPECT_EQ(FolderNames(temp.Path()),
            (std::vector<std::string>{".quillbrook", ".quillbrook.lock"}));
  EXPECT_FALSE(fs::exists(journal));
}

}  // namespace
