/*
 * Turns mapped import records into people in an address-book store and offers the store's fields,
 * at a level taken from the system version, as a catalogue for mapping. The constructor builds
 * that catalogue from FieldTable. ImportWithResult drives an import: it takes one snapshot (store,
 * language, date order, a probe person and the duplicate options), settles each date column's
 * order, indexes the map's links by field, then imports each record in the map's range. Each
 * record goes through ImportRecord, which writes properties in FieldTable order through the
 * Set*Property methods, and the store's batch is saved at the end. RecordImport then writes the
 * import history. The language source is process-wide state behind a mutex, read afresh by each
 * call that needs text.
 */
#include "addressbook/ABAppleAddressBook.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "addressbook/ABHeaderMapper.h"
#include "addressbook/ABImportPlanner.h"
#include "addressbook/DateParser.h"
#include "addressbook/SystemInfo.h"
#include "addressbook/store/ABImportHistory.h"
#include "addressbook/store/ABStore.h"
#include "addressbook/store/ABStoreKeys.h"
#include "addressbook/store/ABVCardFolderBackEnd.h"
#include "base/CaseInsensitive.h"
#include "base/Resources.h"
#include "base/Subprocess.h"
#include "import/ABProgressObserver.h"
#include "import/ABRecord.h"
#include "mapping/ABMap.h"

namespace {

// How the import writes a field's values into the person.
enum class FieldKind {
  Text,         // one text
  TextList,     // texts with labels
  Date,         // one date
  DateList,     // dates with labels
  AddressList,  // addresses with labels, each of the address parts
  Groups,       // not a property: the column's values name groups that each person joins
};

// A field of the address book: what the catalogue offers and where the import writes it. Fields
// exist at the levels minVersion to maxVersion.
struct FieldEntry {
  // Matched case-insensitively against a link's or field's ID; two entries share "URL" but their
  // version ranges do not overlap, so at any level only one of them is offered and written.
  std::string_view id;
  FieldKind kind;
  std::string_view storeKey;
  int minVersion;
  int maxVersion;
  // Appended to the catalogue field in this order; an empty list offers no labels.
  std::vector<std::string_view> labels;
  // Text key of the field's localized name; when empty, LocalizedFieldName skips this entry and
  // the name comes from the address parts or the base class.
  std::string_view nameKey;

  // Groups is not Multiple even though its column may hold several names: ImportRecord handles it
  // apart, after the person is in the store.
  bool Multiple() const {
    return kind == FieldKind::TextList || kind == FieldKind::DateList ||
           kind == FieldKind::AddressList;
  }
  // Both ends are inclusive: the list URL entry (3 to 3) exists only at level 3, the single URL
  // entry (1 to 2) only at levels 1 and 2.
  bool AtLevel(int version) const { return version >= minVersion && version <= maxVersion; }
};

// The labels shared by email, instant-message and address fields.
const std::vector<std::string_view> kWorkHomeOther = {"LabelWork", "LabelHome", "LabelOther"};

// Every field in display order, which is also the order the import writes them in.
const std::vector<FieldEntry>& FieldTable() {
  using enum FieldKind;
  namespace k = abstore;
  // Built once, on the first call; the order here is both the catalogue's display order and the
  // order ImportRecord writes properties in.
  static const std::vector<FieldEntry> entries = {
      {"PhoneticFirstName", Text, k::kFirstPhoneticProperty, 1, 3, {}, "FieldPhoneticFirstname"},
      {"PhoneticMiddleName", Text, k::kMiddlePhoneticProperty, 1, 3, {}, "FieldPhoneticMiddlename"},
      {"PhoneticLastName", Text, k::kLastPhoneticProperty, 1, 3, {}, "FieldPhoneticLastname"},
      {"Prefix", Text, k::kTitleProperty, 1, 3, {}, "FieldPrefix"},
      {"FirstName", Text, k::kFirstProperty, 1, 3, {}, "FieldFirstName"},
      {"MiddleName", Text, k::kMiddleProperty, 1, 3, {}, "FieldMiddleName"},
      {"LastName", Text, k::kLastProperty, 1, 3, {}, "FieldLastName"},
      {"Suffix", Text, k::kSuffixProperty, 1, 3, {}, "FieldSuffix"},
      {"Nickname", Text, k::kNicknameProperty, 1, 3, {}, "FieldNickname"},
      {"JobTitle", Text, k::kJobTitleProperty, 1, 3, {}, "FieldJobTitle"},
      {"Department", Text, k::kABDepartmentProperty, 2, 3, {}, "FieldDepartment"},
      {"Company", Text, k::kOrganizationProperty, 1, 3, {}, "FieldCompany"},
      {"MaidenName", Text, k::kMaidenNameProperty, 1, 3, {"LabelMaidenName"}, "FieldMaidenName"},
      {"Phone",
       TextList,
       k::kPhoneProperty,
       1,
       3,
       {"LabelWork", "LabelHome", "LabelMobile", "LabelMain", "LabelHomeFax", "LabelWorkFax",
        "LabelPager", "LabelOther"},
       "FieldPhone"},
      {"Email", TextList, k::kEmailProperty, 1, 3, kWorkHomeOther, "FieldEmail"},
      {"URL",
       TextList,
       k::kURLsProperty,
       3,
       3,
       {"LabelHomepage", "LabelHome", "LabelWork", "LabelOther"},
       "FieldURL"},
      {"URL", Text, k::kHomePageProperty, 1, 2, {"LabelHomepage"}, "FieldURL"},
      {"Birthday", Date, k::kBirthdayProperty, 1, 3, {"LabelBirthday"}, "FieldBirthday"},
      {"OtherDate", DateList, k::kABDateProperty, 2, 3, {"LabelAniversary"}, "FieldOtherDate"},
      {"RelatedName",
       TextList,
       k::kABRelatedNamesProperty,
       2,
       3,
       {"LabelFather", "LabelMother", "LabelParent", "LabelBrother", "LabelSister", "LabelChild",
        "LabelFriend", "LabelSpouse", "LabelPartner", "LabelAssistant", "LabelManager",
        "LabelOther"},
       "FieldRelatedName"},
      {"AIM", TextList, k::kAIMInstantProperty, 1, 3, kWorkHomeOther, "FieldAIM"},
      {"ICQ", TextList, k::kICQInstantProperty, 1, 3, kWorkHomeOther, "FieldICQ"},
      {"Jabber", TextList, k::kJabberInstantProperty, 1, 3, kWorkHomeOther, "FieldJabber"},
      {"MSN", TextList, k::kMSNInstantProperty, 1, 3, kWorkHomeOther, "FieldMSN"},
      {"Yahoo", TextList, k::kYahooInstantProperty, 1, 3, kWorkHomeOther, "FieldYahoo"},
      // No field key: the address is called "Address" in every language.
      {"Address", AddressList, k::kAddressProperty, 1, 3, kWorkHomeOther, ""},
      {"Note", Text, k::kNoteProperty, 1, 3, {}, "FieldNote"},
      {"Groups", Groups, "", 1, 3, {}, "FieldGroups"},
  };
  return entries;
}

// id names both the catalogue sub-field and the sub-link an address link reads; key is the
// dictionary key the part is stored under.
struct AddressPart {
  std::string_view id;
  std::string_view key;
  std::string_view nameKey;
};

// The position of each part is also its index in the value array SetAddressArrayProperty builds.
constexpr std::array kAddressParts = {
    AddressPart{"Street", abstore::kStreetKey, "FieldStreet"},
    AddressPart{"City", abstore::kCityKey, "FieldCity"},
    AddressPart{"State", abstore::kStateKey, "FieldState"},
    AddressPart{"PostalCode", abstore::kZIPKey, "FieldPostalCode"},
    AddressPart{"Country", abstore::kCountryKey, "FieldCountry"},
};

// Label keys that the store knows by its own constants; they are mapped to those constants and
// never to translated text.
struct KnownLabel {
  std::string_view key;
  std::string_view storeLabel;
};

constexpr std::array kKnownLabels = {
    KnownLabel{"LabelWork", abstore::kWorkLabel},
    KnownLabel{"LabelHome", abstore::kHomeLabel},
    KnownLabel{"LabelOther", abstore::kOtherLabel},
    KnownLabel{"LabelMain", abstore::kMainLabel},
    KnownLabel{"LabelMobile", abstore::kMobileLabel},
    KnownLabel{"LabelPager", abstore::kPagerLabel},
    KnownLabel{"LabelWorkFax", abstore::kWorkFAXLabel},
    KnownLabel{"LabelHomeFax", abstore::kHomeFAXLabel},
    KnownLabel{"LabelHomepage", abstore::kHomePageLabel},
};

// Import files write line breaks inside a value as backslash-n; the store gets
// real ones.
std::string WithLineBreaks(std::string_view value) {
  // Example: the value a\nb, with a backslash and an n, becomes "a", a real line break, "b"; a
  // lone trailing backslash or a backslash before any other character is kept as it is.
  std::string result;
  result.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // The bound check keeps a backslash that ends the value, so the lookahead never reads past the
    // end.
    if (value[i] == '\\' && i + 1 < value.size() && (value[i + 1] == 'n' || value[i + 1] == 'N')) {
      result.push_back('\n');
      ++i;
    } else {
      result.push_back(value[i]);
    }
  }
  return result;
}

// A date link made of three columns reads its parts through sub-links of these names.
bool IsDateFromParts(const ABMapLink& link) {
  // Sub-links alone are not enough: an address link has sub-links too, but they are named after
  // the address parts.
  return link.SubLinkCount() > 0 &&
         (link.SubLink("Year") || link.SubLink("Month") || link.SubLink("Day"));
}

// Google's marks of its own system labels, which are no groups of the user's.
bool IsSystemGroup(std::string_view name) {
  // Compared case-insensitively against the whole value, star included, since JoinColumnGroups
  // checks this before it strips a leading "* ".
  return caseinsensitive::Equal(name, "* myContacts") || caseinsensitive::Equal(name, "* starred");
}

// Guards gLanguageSource, which SetLanguageSource replaces and CurrentLanguage reads from any
// thread.
std::mutex gLanguageMutex;
ABAppleAddressBook::LanguageSource gLanguageSource;

// A result marked Failed with a reason and its arguments; the counts stay at their defaults.
ABImportResult Failure(ABImportResult::Reason reason, std::vector<std::string> arguments) {
  ABImportResult result;
  result.outcome = ABImportResult::Outcome::Failed;
  result.reason = reason;
  result.arguments = std::move(arguments);
  return result;
}

// The store could not be saved or read: its reason, in English among the arguments and as a key.
ABImportResult StoreFailure(ABImportResult::Reason reason, const std::string& place,
                            const KeyedText& why) {
  // Arguments are the store's place first and the English reason second; the keyed form is kept
  // beside them for translation.
  ABImportResult result = Failure(reason, {place, why.English()});
  result.storeReason = why;
  return result;
}

// Only the outcome is set; a cancelled import reports no counts.
ABImportResult Cancelled() {
  ABImportResult result;
  result.outcome = ABImportResult::Outcome::Cancelled;
  return result;
}

}  // namespace

ABAppleAddressBook::ABAppleAddressBook() {
  Name("Apple Address Book");
  // The version code is read once; a code below 0x1020 makes the object unusable, so construction
  // throws.
  const std::uint32_t code = SystemInfo::SystemVersionCode();
  if (code < 0x1020) {
    throw std::runtime_error("Unsupported OS version: Address Book doesn't exist");
  }
  // Levels by code: below 0x1030 is 1, below 0x1040 is 2, anything higher is 3; for example 0x1035
  // gives level 2.
  mVersion = code < 0x1030 ? 1 : (code < 0x1040 ? 2 : 3);
  // The offset is cut to its low 24 bits and sign-extended again: -3600 seconds becomes 0xFFF1F0,
  // which is above 0x800000 and so comes back as -3600.
  mGmtOffset = GmtOffsetFromLocationWord(
      static_cast<std::uint32_t>(SystemInfo::GmtOffsetSeconds()) & 0xFFFFFFu);
  // StoreDay subtracts this moment's total seconds from each date, so every stored date counts
  // seconds from it.
  mReferenceDate = LocalDate(2001, 1, 1, -1, 0, 0);
  mReferenceDate.TotalSeconds(mReferenceDate.TotalSeconds() + mGmtOffset);

  // Entries outside the level are left out of the catalogue, and ImportRecord skips them too, so a
  // map link to them writes nothing.
  for (const FieldEntry& entry : FieldTable()) {
    if (!entry.AtLevel(mVersion)) {
      continue;
    }
    std::vector<ABAddressBookField::Pointer> subFields;
    // Only the address gets sub-fields, one per address part, in kAddressParts order.
    if (entry.kind == FieldKind::AddressList) {
      for (const AddressPart& part : kAddressParts) {
        subFields.push_back(ABAddressBookField::Create(std::string(part.id)));
      }
    }
    ABAddressBookField::Pointer field =
        ABAddressBookField::Create(std::string(entry.id), std::move(subFields));
    field->Multiple(entry.Multiple());
    for (std::string_view label : entry.labels) {
      field->AppendLabel(std::string(label));
    }
    // A field of several values takes the user's own labels too.
    field->CustomLabel(entry.Multiple() ? "LabelCustom" : "");
    // Fields are appended in table order, so the catalogue shows them in that order.
    AppendField(std::move(field));
  }
}

void ABAppleAddressBook::SetLanguageSource(LanguageSource source) {
  // Replacing the source under the lock keeps a concurrent CurrentLanguage from copying it
  // half-assigned.
  std::lock_guard<std::mutex> lock(gLanguageMutex);
  gLanguageSource = std::move(source);
}

ABAppleAddressBook::Language ABAppleAddressBook::CurrentLanguage() {
  LanguageSource source;
  {
    std::lock_guard<std::mutex> lock(gLanguageMutex);
    // The source is copied under the lock and called outside it, so a slow source never holds the
    // mutex and a source may itself call SetLanguageSource.
    source = gLanguageSource;
  }
  // With no source set, a default Language is used; its Text results are whatever that default
  // gives.
  return source ? source() : Language();
}

ABAppleAddressBook::ImportSnapshot ABAppleAddressBook::TakeSnapshot() const {
  ImportSnapshot snapshot;
  // Without a store chosen, each import gets its own on the default folder: none is shared.
  snapshot.store =
      mStore ? mStore
             : std::make_shared<ABStore>(
                   std::make_unique<ABVCardFolderBackEnd>(ABStoreTarget::DefaultFolder().path),
                   SystemInfo::GmtOffsetSeconds());
  snapshot.language = CurrentLanguage();
  // An override wins; otherwise the order comes from the language's identifier.
  snapshot.dateOrder =
      mDateOrderOverride.value_or(DateParser::OrderForLanguage(snapshot.language.identifier));
  // Tells SettleDateOrders and StoreDate to trust the order given instead of reading it from the
  // values.
  snapshot.dateOrderGiven = mDateOrderOverride.has_value();
  // StoreDay tries each date on this person, so a date the store would refuse is dropped before it
  // reaches a real person.
  snapshot.dateProbe = snapshot.store->CreatePerson();
  snapshot.duplicates = mDuplicates;
  return snapshot;
}

std::int32_t ABAppleAddressBook::GmtOffsetFromLocationWord(std::uint32_t word) {
  // Only the low 24 bits count; they hold a signed offset, as the worked example in the
  // constructor shows.
  std::int32_t delta = static_cast<std::int32_t>(word & 0xFFFFFFu);
  // Exactly 0x800000 stays positive; any larger value wraps to negative, for example 0xFFFFFF
  // becomes -1.
  if (delta > 0x800000) {
    delta -= 0x1000000;
  }
  return delta;
}

std::string ABAppleAddressBook::LocalizedFieldName(const ABAddressBookField& field) const {
  // The first entry with a name key wins; Address has none, so its name falls through to the parts
  // and then to the base class.
  for (const FieldEntry& entry : FieldTable()) {
    if (!entry.nameKey.empty() && caseinsensitive::Equal(entry.id, field.ID())) {
      return CurrentLanguage().Text(entry.nameKey);
    }
  }
  for (const AddressPart& part : kAddressParts) {
    if (caseinsensitive::Equal(part.id, field.ID())) {
      return CurrentLanguage().Text(part.nameKey);
    }
  }
  return ABAddressBook::LocalizedFieldName(field);
}

std::string ABAppleAddressBook::LocalizedLabelText(const std::string& label) const {
  return CurrentLanguage().Text(label);
}

std::string ABAppleAddressBook::ReplaceKnownLabel(std::string_view label) const {
  return ReplaceKnownLabel(label, CurrentLanguage());
}

// The lookup goes through the known store labels first, then the language's text, then the label
// unchanged: an unknown label such as Cousin, with no text in the language, stays Cousin.
std::string ABAppleAddressBook::ReplaceKnownLabel(std::string_view label,
                                                  const Language& language) const {
  for (const KnownLabel& known : kKnownLabels) {
    if (caseinsensitive::Equal(known.key, label)) {
      return std::string(known.storeLabel);
    }
  }
  std::string text = language.Text(label);
  return text.empty() ? std::string(label) : text;
}

const std::vector<ABMapLink::Pointer>& ABAppleAddressBook::LinkIndex::Links(
    std::string_view id) const {
  // A static empty vector, so the reference returned for a field with no links stays valid after
  // the call.
  static const std::vector<ABMapLink::Pointer> kNone;
  const auto found = byField.find(id);
  return found != byField.end() ? found->second : kNone;
}

// Single-value fields read only the first link of their field; any further links to them are
// ignored.
ABMapLink::Pointer ABAppleAddressBook::LinkIndex::Link(std::string_view id) const {
  const std::vector<ABMapLink::Pointer>& links = Links(id);
  return links.empty() ? nullptr : links.front();
}

ABAppleAddressBook::LinkIndex ABAppleAddressBook::IndexLinks(const ABMap& map,
                                                             const Language& language) const {
  // The index keeps the map's address so ImportRecord can tell whether it was built for the map it
  // is given.
  LinkIndex index;
  index.map = &map;
  for (std::size_t i = 0; i < map.LinkCount(); ++i) {
    const ABMapLink::Pointer& link = map.Link(i);
    // Links are grouped in map order, so list fields add their values in the order the map holds
    // the links.
    index.byField[link->AddressBookField()].push_back(link);
    // A map of many links has few labels: each is looked up once.
    if (!index.storeLabels.contains(link->Label())) {
      index.storeLabels.emplace(link->Label(), ReplaceKnownLabel(link->Label(), language));
    }
  }
  return index;
}

std::string ABAppleAddressBook::StoreLabel(const ABMapLink& link,
                                           const ImportSnapshot& snapshot) const {
  // With the snapshot's index, the label computed once in IndexLinks is used; without it, or for a
  // label it lacks, the label is worked out again.
  if (snapshot.links) {
    const auto found = snapshot.links->storeLabels.find(link.Label());
    if (found != snapshot.links->storeLabels.end()) {
      return found->second;
    }
  }
  return ReplaceKnownLabel(link.Label(), snapshot.language);
}

std::string ABAppleAddressBook::RecordLabel(const ABMapLink& link, const ABRecord& record,
                                            const ImportSnapshot& snapshot, bool& preferred) const {
  // The label comes from the record's label column; a leading "* " marks the value as preferred:
  // "* Work" gives preferred true and the word Work.
  std::string_view word = link.LabelValue(record);
  preferred = word.starts_with("* ");
  if (preferred) {
    word.remove_prefix(2);
  }
  // An empty word, including a bare "* ", falls back to the link's own label.
  if (word.empty()) {
    return StoreLabel(link, snapshot);
  }
  // The word is matched against the labels of the catalogue field this link fills.
  for (const ABAddressBookField::Pointer& field : Fields()) {
    if (caseinsensitive::Equal(field->ID(), link.AddressBookField())) {
      if (const std::optional<std::string> key = ABHeaderMapper::LabelOfWord(word, *field)) {
        // An empty key from the mapper means the word names no label of its own, so the link's
        // label stands; otherwise the key is turned into a store label.
        return key->empty() ? StoreLabel(link, snapshot)
                            : ReplaceKnownLabel(*key, snapshot.language);
      }
      // Only the first field with this ID is consulted.
      break;
    }
  }
  // A word the field has no label for is the user's own label, kept as written.
  return std::string(word);
}

namespace {

// The card writer drops control characters and keeps the rest; tabs and line breaks it keeps show
// nothing, so a value of only control characters (NULs included) makes an empty card.
bool ShowsText(std::string_view value) {
  // Bytes from 0x80 up count as text, so any UTF-8 character other than ASCII control characters
  // shows; a value of only a tab and a line break does not.
  return std::any_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte != 0x7F;
  });
}

}  // namespace

// A record is blank when no link other than Groups shows text; a map with no links makes every
// record blank.
bool ABAppleAddressBook::IsBlank(const ABRecord& record, const ABMap& map) {
  for (std::size_t i = 0; i < map.LinkCount(); ++i) {
    const ABMapLink& link = *map.Link(i);
    // Groups alone make no person.
    if (caseinsensitive::Equal(link.AddressBookField(), "Groups")) {
      continue;
    }
    // A link with sub-links reads only through them (an address's parts).
    if (link.SubLinkCount() == 0) {
      if (ShowsText(link.Value(record))) {
        return false;
      }
      continue;
    }
    for (std::size_t j = 0; j < link.SubLinkCount(); ++j) {
      if (ShowsText(link.SubLink(j)->Value(record))) {
        return false;
      }
    }
  }
  return true;
}

ABImportResult ABAppleAddressBook::ImportWithResult(const std::vector<ABRecord>& records,
                                                    const ABMap& map, ABProgressObserver* observer,
                                                    const CancelCheck& cancelRequested) {
  // One snapshot for the whole run, so the language, date order and store stay the same for every
  // record even if they change meanwhile.
  ImportSnapshot snapshot = TakeSnapshot();
  ABStore& store = *snapshot.store;
  const DuplicateOptions& options = snapshot.duplicates;
  const bool dryRun = options.dryRun;
  // Whatever way the import ends, the store keeps nothing pending that a later save could write
  // a second time.
  const ABStore::PendingGuard discardPending(store);
  // Any exception below becomes an Unexpected failure carrying its message; the pending guard
  // above still runs as the stack unwinds.
  try {
    if (observer != nullptr) {
      observer->ProgressStarted();
    }
    GroupReference group;
    // The map's group is found or made before any record, so every person imported can join it; if
    // that fails, nothing is imported.
    if (!map.Group.empty()) {
      group = CreateGroup(store, map.Group);
      if (!group) {
        return Failure(ABImportResult::Reason::GroupFailed, {map.Group});
      }
    }
    const ABMap::RecordRange range = map.ResolvedRange(records.size());
    ABImportResult result;
    result.dryRun = dryRun;
    // An empty range returns a result with no counts, after saving a group this import may have
    // made.
    if (range.count == 0) {
      ReleaseGroup(group);
      // A group the import made is kept, as an import of records would keep it.
      if (!dryRun && store.HasUnsavedChanges() && !store.Save()) {
        return StoreFailure(ABImportResult::Reason::SaveFailed, store.Target().Place(),
                            store.LastReason());
      }
      return result;
    }
    result.inRange = range.count;
    // Must run before the records are imported: StoreDate reads the column orders it settles into
    // the snapshot.
    result.dateOrderGuesses = SettleDateOrders(records, map, range.first, range.count, snapshot);
    // Built once here and shared with ImportRecord, which rebuilds it only for a different map.
    snapshot.links = std::make_shared<const LinkIndex>(IndexLinks(map, snapshot.language));
    // The cards held are read once, before the first record, when anything asks for the plan.
    std::unique_ptr<ABImportPlanner> planner;
    // A plan is needed for a dry run, a check or any duplicate mode other than Add; the existing
    // cards are read once, and a read failure ends the import before any record.
    if (dryRun || options.check || options.mode != ABDuplicateMode::Add) {
      planner = std::make_unique<ABImportPlanner>(options.mode, options.phoneRegion);
      KeyedText error;
      if (!planner->ReadCards(store.BackEnd(), error)) {
        ReleaseGroup(group);
        return StoreFailure(ABImportResult::Reason::ReadFailed, store.Target().Place(), error);
      }
      result.plan.rows.reserve(range.count);
    }
    if (observer != nullptr) {
      // Reported before the first step, with the number of records in the range, not of the whole
      // file.
      observer->ProgressLength(static_cast<std::int64_t>(range.count));
    }
    bool writeFailed = false;
    for (std::size_t index = range.first; index < range.first + range.count; ++index) {
      const ABRecord& record = records[index];
      std::string failure;
      ABImportResult::KeyedText failureText;
      // Blank records are counted as skipped and leave a plan row; rows number records from 1.
      if (IsBlank(record, map)) {
        ++result.skipped;
        if (planner) {
          ABPlanRow row;
          row.record = index + 1;
          row.action = ABPlanAction::Empty;
          result.plan.rows.push_back(std::move(row));
        }
      } else if (!ImportRecord(record, map, group, snapshot, &failure, &failureText)) {
        if (planner) {
          ABPlanRow row;
          row.record = index + 1;
          row.action = ABPlanAction::Fail;
          row.reason = failureText;
          result.plan.rows.push_back(std::move(row));
        }
        if (dryRun) {
          // A dry run shows every record that would fail, not only the first.
          store.DropHeld();
        } else {
          result.outcome = ABImportResult::Outcome::Failed;
          result.reason = ABImportResult::Reason::RecordFailed;
          // The arguments give the record's number from 1, while failedRecord keeps its index from
          // 0.
          result.arguments = {std::to_string(index + 1), failure};
          result.reasonText = std::move(failureText);
          result.failedRecord = index;
          break;
        }
      } else {
        if (planner) {
          // Compared under a UID of no card: the UID is one of the values that never match.
          ABPlanRow row = planner->Decide(index + 1, store.HeldCard("-"));
          // A held card that is dropped is never written: in a dry run none are, and a skipped or
          // merged card is handled by the plan rather than written as new.
          if (dryRun || row.action == ABPlanAction::Skip || row.action == ABPlanAction::Merge) {
            store.DropHeld();
          }
          result.plan.rows.push_back(std::move(row));
        }
        if (store.HeldCount() > 0) {
          // Written one person at a time, so the store holds at most one unwritten card.
          if (!store.WritePending(cancelRequested)) {
            // The person's card goes to the store's batch now, so the import holds one person at
            // a time and the save at the end commits them all. A card that cannot be written
            // fails the save before it starts: the store has already discarded every card.
            if (store.LastError().empty()) {
              ReleaseGroup(group);
              return Cancelled();
            }
            writeFailed = true;
            break;
          }
          if (planner) {
            // The planner learns each new card's UID so later records can be compared against it.
            planner->Created(store.LastWrittenUid());
          }
        }
      }
      // Every record in the range, blank or failed in a dry run included, counts as a step; the
      // observer returning true stops the import as a cancel does.
      const bool stop = observer != nullptr && observer->ProgressStep(record);
      if (stop || (cancelRequested && cancelRequested())) {
        ReleaseGroup(group);
        // Nothing of a cancelled import reaches the disk, not even with a later save.
        return Cancelled();
      }
    }
    ReleaseGroup(group);
    // ProgressEnded is reported only when the loop ends without a cancel, a failed write included.
    if (observer != nullptr) {
      observer->ProgressEnded();
    }
    if (writeFailed) {
      return StoreFailure(ABImportResult::Reason::SaveFailed, store.Target().Place(),
                          store.LastReason());
    }
    if (dryRun) {
      // In a dry run the plan is completed by WriteMerges with the final flag false; no save is
      // made and the result carries the plan.
      if (planner) {
        std::vector<ABImportHistory::Card> merged;
        std::unordered_map<std::string, std::string> createdVersions;
        planner->WriteMerges(store.BackEnd(), result.plan, merged, createdVersions, false);
      }
      return result;
    }
    // The count of people is taken before the save.
    const std::size_t people = store.PendingCount();
    if (store.HasUnsavedChanges()) {
      // A cancel reaches the save while it writes the cards.
      switch (store.Save(cancelRequested)) {
        case ABStore::SaveResult::Saved:
          break;
        case ABStore::SaveResult::Canceled:
          return Cancelled();
        case ABStore::SaveResult::Failed:
          // The save failed after a record had already failed the import.
          if (result.reason == ABImportResult::Reason::RecordFailed) {
            // The record's reason stands; the people before it were not saved either.
            return result;
          }
          return StoreFailure(ABImportResult::Reason::SaveFailed, store.Target().Place(),
                              store.LastReason());
      }
    }
    // After a record failure whose save succeeded, the people before it are saved and counted
    // while the outcome stays Failed.
    result.imported = people;
    RecordImport(store, options, planner.get(), result);
    return result;
  } catch (const std::exception& error) {
    return Failure(ABImportResult::Reason::Unexpected, {error.what()});
  }
}

void ABAppleAddressBook::RecordImport(ABStore& store, const DuplicateOptions& options,
                                      ABImportPlanner* planner, ABImportResult& result) {
  ABStoreBackEnd& backEnd = store.BackEnd();
  std::vector<ABImportHistory::Card> merged;
  std::unordered_map<std::string, std::string> createdVersions;
  if (planner != nullptr) {
    // Merges go to the back end now, after the save; their new versions are collected in
    // createdVersions for the history.
    result.merged = planner->WriteMerges(backEnd, result.plan, merged, createdVersions);
  }
  const std::vector<ABStore::WrittenCard> saved = store.TakeSavedCards();
  std::vector<ABImportHistory::Card> created;
  created.reserve(saved.size());
  // A server gives its own versions: one listing after the save has them all.
  std::unordered_map<std::string, std::string> listed;
  if (!saved.empty() && !backEnd.VersionOfHash(0)) {
    std::vector<ABStoredCard> cards;
    // If the listing fails, listed stays empty and cards with no other source of version are left
    // out of the history.
    if (backEnd.ListCommitted(cards)) {
      for (ABStoredCard& card : cards) {
        listed.emplace(std::move(card.name), std::move(card.version));
      }
    }
  }
  // A version is looked for first among merged cards, then by the card's hash, then in the listing
  // by the card's name.
  for (const ABStore::WrittenCard& card : saved) {
    ABImportHistory::Card entry;
    entry.name = backEnd.NewCardName(card.uid);
    entry.uid = card.uid;
    if (const auto changed = createdVersions.find(card.uid); changed != createdVersions.end()) {
      entry.version = changed->second;
    } else if (std::optional<std::string> version = backEnd.VersionOfHash(card.hash)) {
      entry.version = std::move(*version);
    } else if (const auto found = listed.find(entry.name); found != listed.end()) {
      entry.version = found->second;
    } else {
      // A card a server renamed, or one no longer listed: nothing undo could check it by.
      continue;
    }
    created.push_back(std::move(entry));
  }
  // With nothing to journal, no history entry is written and journalId stays empty.
  if (created.empty() && merged.empty()) {
    return;
  }
  const ABImportHistory history(backEnd, options.journalFolder);
  // The journal ID is set only when writing the history succeeds; otherwise its error is left in
  // journalError.
  if (std::optional<std::string> id =
          history.Write(options.importFile, created, merged, result.journalError)) {
    result.journalId = std::move(*id);
  }
}

bool ABAppleAddressBook::ImportRecord(const ABRecord& record, const ABMap& map,
                                      const GroupReference& group, const ImportSnapshot& snapshot,
                                      std::string* failure,
                                      ABImportResult::KeyedText* failureText) {
  ABStore& store = *snapshot.store;
  // Fills the English reason and its keyed form when asked for and always returns false, so each
  // failure is a single return.
  auto fail = [failure, failureText](std::string what, std::string key,
                                     std::vector<std::string> arguments = {}) {
    if (failure != nullptr) {
      *failure = std::move(what);
    }
    if (failureText != nullptr) {
      *failureText = {std::move(key), std::move(arguments), {}};
    }
    return false;
  };
  auto refused = [&fail](std::string_view id) {
    const std::string english = "the store refused the value of " + std::string(id);
    // The address has no name of its own among the fields' names.
    return id == "Address" ? fail(english, "ReasonStoreRefusedAddress")
                           : fail(english, "ReasonStoreRefusedValue", {std::string(id)});
  };
  std::shared_ptr<const LinkIndex> index = snapshot.links;
  // Rebuilt when the snapshot has no index or one built for another map, so the links read always
  // belong to the map given.
  if (!index || index->map != &map) {
    index = std::make_shared<const LinkIndex>(IndexLinks(map, snapshot.language));
  }
  std::shared_ptr<ABStorePerson> person = store.CreatePerson();
  if (!person) {
    return fail("the store made no person", "ReasonStoreMadeNoPerson");
  }
  // Returns false only when the store refuses a value; a field with no link, or with nothing to
  // write, succeeds.
  auto write = [&](const FieldEntry& entry) {
    if (entry.kind == FieldKind::Groups) {
      // Joined once the person is in the store.
      return true;
    }
    if (!entry.Multiple()) {
      const ABMapLink::Pointer link = index->Link(entry.id);
      if (!link) {
        return true;
      }
      return entry.kind == FieldKind::Date
                 ? SetDateProperty(*person, entry.storeKey, *link, record, snapshot)
                 : SetStringProperty(*person, entry.storeKey, *link, record);
    }
    const std::vector<ABMapLink::Pointer>& links = index->Links(entry.id);
    if (links.empty()) {
      return true;
    }
    if (entry.kind == FieldKind::DateList) {
      return SetDateArrayProperty(*person, entry.storeKey, links, record, snapshot);
    }
    if (entry.kind == FieldKind::AddressList) {
      return SetAddressArrayProperty(*person, entry.storeKey, links, record, snapshot);
    }
    return SetStringArrayProperty(*person, entry.storeKey, links, record, snapshot);
  };
  // Properties are written in table order and the first refusal stops the record; the person is
  // then never added to the store.
  for (const FieldEntry& entry : FieldTable()) {
    if (entry.AtLevel(mVersion) && !write(entry)) {
      return refused(entry.id);
    }
  }

  if (mVersion >= 2) {
    // Reads the raw value of the field's first link, without splitting it.
    auto value = [&](std::string_view id) {
      const ABMapLink::Pointer link = index->Link(id);
      return link ? link->Value(record) : std::string_view();
    };
    // With no name parts but a company, the person is flagged to show as the company; for example
    // a record with only Company filled.
    if (value("FirstName").empty() && value("MiddleName").empty() && value("LastName").empty() &&
        !value("Company").empty()) {
      person->SetValue(abstore::kABPersonFlagsProperty, std::int32_t{abstore::kShowAsCompany});
    }
  }

  // The person is added only once all its properties are set.
  if (!store.AddRecord(person)) {
    return fail("the store refused the person", "ReasonStoreRefusedPerson");
  }
  if (group && !store.AddMember(group, person)) {
    return fail("the person could not join the group", "ReasonGroupNotJoined");
  }
  // The record's own groups are joined last, since joining needs the person already in the store.
  if (const ABMapLink::Pointer groups = index->Link("Groups");
      groups && !JoinColumnGroups(person, *groups, record, snapshot)) {
    return fail("the person could not join the groups of its record", "ReasonGroupsNotJoined");
  }
  return true;
}

bool ABAppleAddressBook::JoinColumnGroups(const std::shared_ptr<ABStorePerson>& person,
                                          const ABMapLink& link, const ABRecord& record,
                                          const ImportSnapshot& snapshot) {
  ABStore& store = *snapshot.store;
  for (std::string_view value : link.Values(record)) {
    // System groups are checked before the star is stripped, so "* myContacts" is skipped while "*
    // friends" joins the group friends.
    if (IsSystemGroup(value)) {
      continue;
    }
    // Google marks its own groups ("* friends") with a star; the name is what follows it.
    if (value.starts_with("* ")) {
      value.remove_prefix(2);
    }
    const std::string name(value);
    if (name.empty()) {
      continue;
    }
    // Groups made from the column are cached by name for the whole import; a failed creation
    // leaves an empty entry, so the next person with that name tries again.
    GroupReference& group = (*snapshot.columnGroups)[name];
    if (!group) {
      group = CreateGroup(store, name);
    }
    if (!group || !store.AddMember(group, person)) {
      return false;
    }
  }
  return true;
}

bool ABAppleAddressBook::SetStringProperty(ABStorePerson& person, std::string_view key,
                                           const ABMapLink& link, const ABRecord& record) {
  std::string value;
  // Without a split the whole value is kept; with one, a note joins every value with line breaks:
  // values a and b\nc give a, b and c on three lines.
  if (link.Split().empty()) {
    value = WithLineBreaks(link.Value(record));
  } else if (key == abstore::kNoteProperty) {
    // A note holds any amount of text: every value, one per line.
    for (std::string_view part : link.Values(record)) {
      value += (value.empty() ? "" : "\n") + WithLineBreaks(part);
    }
  } else {
    // A field of one value takes the first of several.
    const std::vector<std::string_view> parts = link.Values(record);
    value = parts.empty() ? std::string() : WithLineBreaks(parts.front());
  }
  // An empty value sets nothing and still succeeds.
  if (value.empty()) {
    return true;
  }
  return person.SetValue(key, std::move(value));
}

std::vector<ABImportResult::GuessedDateOrder> ABAppleAddressBook::SettleDateOrders(
    const std::vector<ABRecord>& records, const ABMap& map, std::size_t first, std::size_t count,
    ImportSnapshot& snapshot) {
  // Cleared first, so orders settled for an earlier import never carry over.
  snapshot.columnDateOrders.clear();
  std::vector<ABImportResult::GuessedDateOrder> guesses;
  // With an order given, no column is settled and no guess is reported.
  if (snapshot.dateOrderGiven) {
    return guesses;
  }
  // Each date column once, with the separator of its first link.
  std::vector<ABMapLink::Pointer> columns;
  // Birthday comes first, then the other dates, so a column read by both keeps the birthday link.
  std::vector<ABMapLink::Pointer> links = map.Links("OtherDate");
  if (const ABMapLink::Pointer birthday = map.Link("Birthday")) {
    links.insert(links.begin(), birthday);
  }
  for (const ABMapLink::Pointer& link : links) {
    // A date of three columns has no order to settle.
    if (link->SubLinkCount() > 0) {
      continue;
    }
    // Columns are deduplicated by import column; the first link for a column is the one probed.
    if (std::none_of(columns.begin(), columns.end(), [&link](const ABMapLink::Pointer& known) {
          return known->ImportField() == link->ImportField();
        })) {
      columns.push_back(link);
    }
  }
  // The end is clamped to the number of records, so a range past the end reads only what exists.
  const std::size_t end = std::min(records.size(), first + count);
  for (const ABMapLink::Pointer& probe : columns) {
    const int column = probe->ImportField();
    bool dayFirst = false;
    bool monthFirst = false;
    bool ambiguous = false;
    for (std::size_t index = first; index < end; ++index) {
      for (const std::string_view value : probe->Values(records[index])) {
        const std::optional<DateParser::Order> shown = DateParser::OrderShownBy(value);
        dayFirst = dayFirst || shown == DateParser::Order::DayFirst;
        monthFirst = monthFirst || shown == DateParser::Order::MonthFirst;
        ambiguous = ambiguous || DateParser::DependsOnOrder(value);
      }
    }
    // Values that contradict each other settle nothing: the column stays with the guess, and
    // each value that shows its own order is still read in it.
    if (dayFirst != monthFirst) {
      // Only one kind of order shown settles the column in that order.
      snapshot.columnDateOrders[column] =
          dayFirst ? DateParser::Order::DayFirst : DateParser::Order::MonthFirst;
    } else if (ambiguous) {
      guesses.push_back({static_cast<std::size_t>(column) + 1,
                         snapshot.dateOrder == DateParser::Order::DayFirst ? "dmy" : "mdy"});
    }
  }
  // Sorted by column, since birthday columns were probed first whatever their position.
  std::sort(guesses.begin(), guesses.end(),
            [](const auto& a, const auto& b) { return a.column < b.column; });
  return guesses;
}

std::optional<ABDate> ABAppleAddressBook::StoreDate(std::string_view text, int column,
                                                    const ImportSnapshot& snapshot) const {
  if (text.empty()) {
    return std::nullopt;
  }
  const auto settled = snapshot.columnDateOrders.find(column);
  // The order is known when given or settled for the column; otherwise it is the language's guess.
  const bool known = snapshot.dateOrderGiven || settled != snapshot.columnDateOrders.end();
  const DateParser::Order order =
      settled != snapshot.columnDateOrders.end() ? settled->second : snapshot.dateOrder;
  const std::optional<DateParser::Order> shown = DateParser::OrderShownBy(text);
  std::optional<LocalDate> parsed = DateParser::Parse(text, order);
  // Retried in the value's own order only when no order was given, even for a settled column.
  if (!parsed && !snapshot.dateOrderGiven && shown) {
    // 13/01/1980 in a column of mixed orders: the value itself says how it reads.
    parsed = DateParser::Parse(text, *shown);
  }
  if (parsed) {
    return StoreDay(*parsed, false, snapshot);
  }
  // Without a known order, a date with no year is read only in the order the value shows, if it
  // shows one.
  const std::optional<DateParser::MonthDay> monthDay =
      DateParser::ParseWithoutYear(text, known ? std::optional<DateParser::Order>(order) : shown);
  if (!monthDay) {
    return std::nullopt;
  }
  // A date without year is stored with the placeholder year and the year marked unknown.
  return StoreDay(LocalDate(ABDate::kYearOfUnknownYear, monthDay->month, monthDay->day), true,
                  snapshot);
}

std::optional<ABDate> ABAppleAddressBook::StoreDay(const LocalDate& day, bool yearUnknown,
                                                   const ImportSnapshot& snapshot) const {
  LocalDate kept = day;
  // Years after 2035 move back a century: 2050-03-04 becomes 1950-03-04. Dates with an unknown
  // year are left alone.
  if (!yearUnknown && kept.Year() > 2035) {
    kept = LocalDate(kept.Year() - 100, kept.Month(), kept.Day());
  }
  ABDate date;
  // Seconds between the reference moment set in the constructor and the date.
  date.SecondsSinceReference =
      static_cast<double>(kept.TotalSeconds() - mReferenceDate.TotalSeconds());
  date.YearUnknown = yearUnknown;
  // Some exporters write 0001-01-01 for "no date"; what the store cannot hold is no date either.
  if (snapshot.dateProbe && !snapshot.dateProbe->SetValue(abstore::kBirthdayProperty, date)) {
    return std::nullopt;
  }
  return date;
}

std::optional<ABDate> ABAppleAddressBook::StoreDateFromParts(const ABMapLink& link,
                                                             const ABRecord& record,
                                                             const ImportSnapshot& snapshot) const {
  const auto part = [&](std::string_view id) {
    const ABMapLink::Pointer subLink = link.SubLink(id);
    return subLink ? subLink->Value(record) : std::string_view();
  };
  // FromParts decides whether year, month and day form a date; a missing year gives a date of
  // unknown year.
  const std::optional<DateParser::Parts> parts =
      DateParser::FromParts(part("Year"), part("Month"), part("Day"));
  if (!parts) {
    return std::nullopt;
  }
  const int month = parts->monthDay.month;
  const int day = parts->monthDay.day;
  if (!parts->year) {
    return StoreDay(LocalDate(ABDate::kYearOfUnknownYear, month, day), true, snapshot);
  }
  return StoreDay(LocalDate(*parts->year, month, day), false, snapshot);
}

bool ABAppleAddressBook::SetDateProperty(ABStorePerson& person, std::string_view key,
                                         const ABMapLink& link, const ABRecord& record,
                                         const ImportSnapshot& snapshot) {
  std::optional<ABDate> date;
  if (IsDateFromParts(link)) {
    date = StoreDateFromParts(link, record, snapshot);
  } else {
    // A field of one value takes the first of several.
    const std::vector<std::string_view> parts = link.Values(record);
    date = parts.empty() ? std::nullopt : StoreDate(parts.front(), link.ImportField(), snapshot);
  }
  // A date that cannot be read leaves the field unset, and the record still imports.
  if (!date) {
    return true;
  }
  return person.SetValue(key, *date);
}

bool ABAppleAddressBook::SetStringArrayProperty(ABStorePerson& person, std::string_view key,
                                                const std::vector<ABMapLink::Pointer>& links,
                                                const ABRecord& record,
                                                const ImportSnapshot& snapshot) {
  ABMultiValue multi;
  for (const ABMapLink::Pointer& link : links) {
    bool preferred = false;
    // A link with a label column takes its label from the record; otherwise the label mapped for
    // the link.
    const std::string label = link->LabelColumn() >= 0
                                  ? RecordLabel(*link, record, snapshot, preferred)
                                  : StoreLabel(*link, snapshot);
    for (std::string_view part : link->Values(record)) {
      // The first value of the first preferred link becomes primary; a later preferred link cannot
      // change it.
      if (preferred && !multi.Primary()) {
        multi.Primary(multi.Count());
      }
      if (!multi.Add(WithLineBreaks(part), label)) {
        return false;
      }
    }
  }
  // Unlike addresses, the list is handed to the person even when no link gave a value.
  return person.SetValue(key, std::move(multi));
}

bool ABAppleAddressBook::SetDateArrayProperty(ABStorePerson& person, std::string_view key,
                                              const std::vector<ABMapLink::Pointer>& links,
                                              const ABRecord& record,
                                              const ImportSnapshot& snapshot) {
  ABMultiValue multi;
  for (const ABMapLink::Pointer& link : links) {
    bool preferred = false;
    const std::string label = link->LabelColumn() >= 0
                                  ? RecordLabel(*link, record, snapshot, preferred)
                                  : StoreLabel(*link, snapshot);
    std::vector<ABDate> dates;
    // Dates from three columns give at most one date per link; a split column can give several,
    // and unreadable ones are dropped.
    if (IsDateFromParts(*link)) {
      if (std::optional<ABDate> date = StoreDateFromParts(*link, record, snapshot)) {
        dates.push_back(*date);
      }
    } else {
      for (std::string_view part : link->Values(record)) {
        if (std::optional<ABDate> date = StoreDate(part, link->ImportField(), snapshot)) {
          dates.push_back(*date);
        }
      }
    }
    for (const ABDate& date : dates) {
      if (preferred && !multi.Primary()) {
        multi.Primary(multi.Count());
      }
      if (!multi.Add(date, label)) {
        return false;
      }
    }
  }
  return person.SetValue(key, std::move(multi));
}

bool ABAppleAddressBook::SetAddressArrayProperty(ABStorePerson& person, std::string_view key,
                                                 const std::vector<ABMapLink::Pointer>& links,
                                                 const ABRecord& record,
                                                 const ImportSnapshot& snapshot) {
  ABMultiValue multi;
  for (const ABMapLink::Pointer& link : links) {
    bool preferred = false;
    const std::string label = link->LabelColumn() >= 0
                                  ? RecordLabel(*link, record, snapshot, preferred)
                                  : StoreLabel(*link, snapshot);
    // With a separator, the n-th value of each part makes the n-th address.
    std::array<std::vector<std::string_view>, kAddressParts.size()> values;
    std::size_t count = 0;
    for (std::size_t i = 0; i < kAddressParts.size(); ++i) {
      const ABMapLink::Pointer subLink = link->SubLink(kAddressParts[i].id);
      if (subLink) {
        // Example: a Street of a;b and a City of x, split at ';', give two addresses: Street a
        // with City x, and Street b alone.
        values[i] = ABMapLink::SplitValue(subLink->Value(record), link->Split());
        count = std::max(count, values[i].size());
      }
    }
    for (std::size_t n = 0; n < count; ++n) {
      ABDictionary address;
      for (std::size_t i = 0; i < kAddressParts.size(); ++i) {
        if (n < values[i].size()) {
          address.Add(std::string(kAddressParts[i].key), std::string(values[i][n]));
        }
      }
      if (preferred && !multi.Primary()) {
        multi.Primary(multi.Count());
      }
      if (!multi.Add(std::move(address), label)) {
        return false;
      }
    }
  }
  // No address at all sets no property.
  if (multi.Count() == 0) {
    return true;
  }
  return person.SetValue(key, std::move(multi));
}

ABAppleAddressBook::GroupReference ABAppleAddressBook::CreateGroup(ABStore& store,
                                                                   const std::string& name) {
  // A group of the same name already in the store is reused, the first one found.
  std::vector<GroupReference> found = store.GroupsNamed(name);
  if (!found.empty()) {
    return found.front();
  }
  GroupReference group = store.CreateGroup();
  if (!group) {
    return nullptr;
  }
  // The new group is named before it is added to the store; if adding fails, no reference is
  // returned.
  group->SetValue(abstore::kGroupNameProperty, name);
  if (!store.AddRecord(group)) {
    return nullptr;
  }
  return group;
}

void ABAppleAddressBook::ReleaseGroup(GroupReference& group) {
  group.reset();
}

bool ABAppleAddressBook::Save() {
  // Succeeds at once with no store chosen or nothing unsaved; otherwise reports the store's save.
  return !mStore || !mStore->HasUnsavedChanges() || mStore->Save();
}

ABAddressBook::LaunchResult ABAppleAddressBook::Launch() {
  // The script is needed for every target, so without it even a server or desktop target shows
  // nothing.
  const std::optional<std::string_view> script = Resources::Find("scripts/find-address-book.sh");
  if (!script) {
    return LaunchResult::NothingToShow;
  }
  const ABStoreTarget target = mStore ? mStore->Target() : ABStoreTarget::DefaultFolder();
  if (target.kind == ABStoreTarget::Kind::CardDav) {
    return Subprocess::StartDetached({"xdg-open", target.address}) ? LaunchResult::Shown
                                                                   : LaunchResult::NoOpener;
  }
  if (target.kind == ABStoreTarget::Kind::Gnome) {
    return Subprocess::StartDetached({"gnome-contacts"}) ? LaunchResult::Shown
                                                         : LaunchResult::NoOpener;
  }
  if (target.kind != ABStoreTarget::Kind::Folder && target.kind != ABStoreTarget::Kind::File) {
    return LaunchResult::NothingToShow;
  }
  // For a file target the folder holding the file is shown; an empty folder path becomes ".".
  std::filesystem::path where =
      target.kind == ABStoreTarget::Kind::File ? target.path.parent_path() : target.path;
  const std::string folder = where.empty() ? std::string(".") : where.string();
  // The script gets the store's folder in its environment and answers on its output with the
  // folder to open.
  std::optional<std::string> answer =
      Subprocess::Capture({"/bin/sh", "-c", std::string(*script), "find-address-book"},
                          {{"QUILLBROOK_STORE_FOLDER", folder}});
  if (!answer) {
    return LaunchResult::NothingToShow;
  }
  // Trailing line breaks of the output are stripped; the answer must then name an existing
  // directory.
  while (!answer->empty() && (answer->back() == '\n' || answer->back() == '\r')) {
    answer->pop_back();
  }
  std::error_code error;
  if (answer->empty() || !std::filesystem::is_directory(*answer, error)) {
    return LaunchResult::NothingToShow;
  }
  return Subprocess::StartDetached({"xdg-open", *answer}) ? LaunchResult::Shown
                                                          : LaunchResult::NoOpener;
}
