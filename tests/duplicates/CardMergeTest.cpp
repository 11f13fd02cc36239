/*
 * Checks the parts of duplicate handling that need no store. ABCardMerge::Merge folds an incoming
 * vCard into a held one, and ABPhoneNumbers turns numbers into international form for a region.
 * ABDuplicateIndex finds a held card by the kind of key it shares, and ABImportPlan writes its CSV
 * report and summaries.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "addressbook/store/ABCardMerge.h"
#include "addressbook/store/ABDuplicateIndex.h"
#include "addressbook/store/ABPhoneNumbers.h"
#include "mapping/ABImportPlan.h"

namespace {

// Every card has the same UID held-1 and REV, so cases differ only in their content lines, each of
// which must end in \r\n.
std::string Card(const std::string& lines) {
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:held-1\r\n" + lines + "REV:2026-01-01T00:00:00Z\r\n" +
         "END:VCARD\r\n";
}

TEST(CardMergeTest, shouldAddOnlyWhatTheHeldCardLacks) {
  ABPhoneNumbers phones("NL");
  struct Case {
    const char* name;
    std::string held;
    std::string incoming;
    // Lines the merged card must hold, and lines it must not; none when nothing is added.
    std::optional<std::vector<std::string>> has;
    std::vector<std::string> lacks;
  };
  // 06 5550 1234 normalizes to the same number as +31 6 5550 1234, so it is not added and the held
  // FN is kept. An e-mail address differing only in case leaves nothing to add, so no card
  // results. CATEGORIES joins as Club,Work, keeping the held order. A new labelled URL is placed
  // under the unused group item2.
  const Case cases[] = {
      {"another phone, the same one written otherwise",
       Card("FN:Anneke Berg\r\nTEL;TYPE=CELL:+31 6 5550 1234\r\n"),
       Card("FN:Anneke van Berg\r\nTEL;TYPE=CELL:06 5550 1234\r\nTEL;TYPE=WORK:020 555 0142\r\n"),
       std::vector<std::string>{"FN:Anneke Berg", "TEL;TYPE=CELL:+31 6 5550 1234",
                                "TEL;TYPE=WORK:020 555 0142", "UID:held-1"},
       {"FN:Anneke van Berg", "TEL;TYPE=CELL:06 5550 1234"}},
      {"an e-mail address in other case adds nothing",
       Card("FN:A\r\nEMAIL:a@example.nl\r\n"),
       Card("FN:A\r\nEMAIL:A@Example.NL\r\n"),
       std::nullopt,
       {}},
      {"an empty single field is filled, groups join",
       Card("FN:A\r\nORG:\r\nCATEGORIES:Club\r\n"),
       Card("FN:A\r\nORG:Bakkerij\r\nCATEGORIES:Work,Club\r\nNOTE:New\r\n"),
       std::vector<std::string>{"ORG:Bakkerij", "CATEGORIES:Club,Work", "NOTE:New"},
       {"ORG:"}},
      {"a labelled value comes with its label under a free group",
       Card("FN:A\r\nitem1.URL:https://a.example\r\nitem1.X-ABLabel:blog\r\n"),
       Card("FN:A\r\nitem1.URL:https://b.example\r\nitem1.X-ABLabel:shop\r\n"),
       std::vector<std::string>{"item1.URL:https://a.example", "item2.URL:https://b.example",
                                "item2.X-ABLabel:shop"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> merged = ABCardMerge::Merge(c.held, c.incoming, phones);
    // An empty result means nothing was added, and only the case with no expected lines may
    // produce it.
    ASSERT_EQ(merged.has_value(), c.has.has_value()) << merged.value_or("");
    if (!merged) {
      continue;
    }
    for (const std::string& line : *c.has) {
      EXPECT_NE(merged->find(line + "\r\n"), std::string::npos) << line << "\n" << *merged;
    }
    for (const std::string& line : c.lacks) {
      // The leading "\n" makes the search match only a whole line, not the tail of a longer one.
      EXPECT_EQ(merged->find("\n" + line + "\r\n"), std::string::npos) << line << "\n" << *merged;
    }
    EXPECT_TRUE(merged->starts_with("BEGIN:VCARD\r\n"));
    EXPECT_TRUE(merged->ends_with("END:VCARD\r\n"));
  }
}

TEST(CardMergeTest, shouldCompareNumbersInInternationalFormInTheRegionGiven) {
  struct Case {
    const char* region;
    const char* text;
    const char* normalized;
  };
  // "(0)" drops the trunk zero, "0031" is read as the international prefix, a lowercase region is
  // accepted, and text without digits gives an empty string.
  const Case cases[] = {{"NL", "020 555 0142", "+31205550142"},
                        {"NL", "+31 (0)20 555-0142", "+31205550142"},
                        {"FR", "01 55 50 21 80", "+33155502180"},
                        {"nl", "0031 20 555 0142", "+31205550142"},
                        {"NL", "none", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ABPhoneNumbers phones(c.region);
    EXPECT_EQ(phones.Normalized(c.text), c.normalized);
  }
}

TEST(CardMergeTest, shouldFindDuplicatesByEveryValueThenEmailThenPhoneThenName) {
  ABPhoneNumbers phones("NL");
  ABDuplicateIndex index;
  // The two cards sit at positions 0 and 1, which is what Find reports as target.
  index.Add(ABCardKeys::Of(Card("FN:Anneke Berg\r\nEMAIL:anneke@example.nl\r\n"), phones), 0);
  index.Add(ABCardKeys::Of(Card("FN:Sjoerd\r\nTEL:06 5550 7788\r\n"), phones), 1);
  struct Case {
    std::string card;
    ABPlanMatch kind;
    std::size_t target;
  };
  // Each case falls to the next kind of key: every value equal, then an e-mail address trimmed and
  // case-folded, then a normalized phone, then a name with case and spacing ignored.
  const Case cases[] = {
      // Another UID and revision: still every value equal.
      {"BEGIN:VCARD\r\nUID:x\r\nFN:Anneke Berg\r\nEMAIL:anneke@example.nl\r\nEND:VCARD\r\n",
       ABPlanMatch::Same, 0},
      {Card("FN:Other\r\nEMAIL: Anneke@Example.nl \r\n"), ABPlanMatch::Email, 0},
      {Card("FN:Other\r\nTEL:+31 6 5550 7788\r\n"), ABPlanMatch::Phone, 1},
      {Card("FN:anneke  berg\r\n"), ABPlanMatch::Name, 0},
      {Card("FN:Nobody\r\n"), ABPlanMatch::None, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.card);
    const auto match = index.Find(ABCardKeys::Of(c.card, phones));
    // A missing match is read as None, and target is only checked when there is a match.
    EXPECT_EQ(match ? match->kind : ABPlanMatch::None, c.kind);
    if (match) {
      EXPECT_EQ(match->target, c.target);
    }
  }
}

TEST(ImportPlanTest, shouldWriteTheReportAsCsvAndCountEachAction) {
  ABImportPlan plan;
  // Each row holds a record number, an action, a name, the existing UID, a reason with its
  // arguments, and a match kind.
  plan.rows = {{1, ABPlanAction::Create, "Anneke", "", {}, ABPlanMatch::None, 0},
               {2,
                ABPlanAction::Create,
                "Berg, \"Jo\"",
                "uid-2",
                {"PlanReasonEmail", {"b@x"}, {}},
                ABPlanMatch::Email,
                0},
               {3, ABPlanAction::Empty, "", "", {}, ABPlanMatch::None, 0},
               {4,
                ABPlanAction::PossibleDuplicate,
                "Anneke",
                "uid-1",
                {"PlanReasonName", {"Anneke"}, {}},
                ABPlanMatch::Name,
                0}};
  // Lines end in \r\n, a name with a comma and quotes is quoted with its quotes doubled, and
  // reason keys become English text with their argument, such as "same e-mail address b@x".
  EXPECT_EQ(plan.Csv(),
            "record,action,name,existing,reason\r\n"
            "1,create,Anneke,,\r\n"
            "2,create,\"Berg, \"\"Jo\"\"\",uid-2,same e-mail address b@x\r\n"
            "3,empty,,,\r\n"
            "4,possible-duplicate,Anneke,uid-1,same name Anneke\r\n");
  EXPECT_EQ(plan.Summary(), "2 created, 1 empty, 1 possible duplicate");
  EXPECT_EQ(plan.DuplicateCount(), 1U);
  // The window's answer turns the duplicates, and only them, into its action.
  plan.ApplyMode(ABDuplicateMode::Merge);
  // ApplyMode(Merge) turns the row with the e-mail match from Create into Merge, while the row
  // matched by name stays PossibleDuplicate.
  EXPECT_EQ(plan.rows[1].action, ABPlanAction::Merge);
  EXPECT_EQ(plan.rows[3].action, ABPlanAction::PossibleDuplicate);
  EXPECT_EQ(plan.Summary(), "1 created, 1 merged, 1 empty, 1 possible duplicate");
  // A plan with no rows has the summary "nothing".
  EXPECT_EQ(ABImportPlan().Summary(), "nothing");
}

}  // namespace
