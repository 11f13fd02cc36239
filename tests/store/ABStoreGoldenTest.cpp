/*
 * Builds each sample person's card through a fresh store in its own temporary folder, saves it,
 * normalises the written file and compares it with the reference file of the same name. The GMT
 * offset is pinned before the loop so time-dependent lines can match the references. When the card
 * differs, it is also written outside the source tree, and then the line-by-line comparison
 * reports where it differs.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "SamplePeople.h"
#include "StoreTestSupport.h"
#include "support/TestSupport.h"

namespace {

TEST(ABStoreGoldenTest, shouldWriteCardsLikeTheReferenceFiles) {
  const storetest::GmtOffsetOverride offset(storetest::kSampleGmtOffset);
  for (const storetest::SamplePerson& sample : storetest::SamplePeople()) {
    SCOPED_TRACE(sample.Name);
    testsupport::TempDir temp;
    ABStore store(storetest::OnFolder(temp.Path()), storetest::Offset());
    auto person = store.CreatePerson();
    ASSERT_TRUE(store.AddRecord(person));
    sample.Build(store, person);
    ASSERT_TRUE(store.Save()) << store.LastError();
    const std::string actual =
        storetest::Normalised(testsupport::ReadFile(temp.Path() / (person->UniqueId() + ".vcf")));
    const std::filesystem::path reference =
        testsupport::Fixture("store/data/" + sample.Name + ".vcf.ref");
    const std::string expected = testsupport::ReadFile(reference);
    if (actual != expected) {
      // Kept for a look at what changed, outside the source tree.
      const std::string kept = testing::TempDir() + sample.Name + ".vcf.actual";
      std::ofstream(kept, std::ios::binary) << actual;
      ADD_FAILURE() << "the card differs from " << reference << "; it is kept in " << kept;
    }
    storetest::ExpectSameLines(actual, expected, sample.Name);
  }
}

}  // namespace
