#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "addressbook/DateParser.h"
#include "addressbook/LocalDate.h"
#include "addressbook/store/ABDate.h"
#include "base/CaseInsensitive.h"
#include "mapping/ABAddressBook.h"
#include "mapping/ABDuplicateMode.h"

class ABImportPlanner;
class ABMapLink;
class ABStore;
class ABStoreGroup;
class ABStorePerson;

// The concrete address book: the catalogue of the address book's person
// properties, their labels and names in the current language, and the import of
// records into the store chosen for it.
class ABAppleAddressBook final : public ABAddressBook {
 public:
  using GroupReference = std::shared_ptr<ABStoreGroup>;

  // The user-interface language as the address book reads it: the texts of label and field
  // keys, and the identifier that decides the numeric date order.
  struct Language {
    std::string identifier = "en";
    // The text of a key, empty when the language has none; may be empty (no texts).
    std::function<std::string(std::string_view key)> text;

    std::string Text(std::string_view key) const { return text ? text(key) : std::string(); }
  };
  // The application's current language, asked afresh at each use.
  using LanguageSource = std::function<Language()>;

  // A map's links by catalogue field, and the store's label of each link label, found once for
  // an import: a record then costs no search of the map and no label lookup, however many links
  // the map has.
  struct LinkIndex {
    const ABMap* map = nullptr;
    std::unordered_map<std::string, std::vector<std::shared_ptr<ABMapLink>>, caseinsensitive::Hash,
                       caseinsensitive::EqualTo>
        byField;
    std::unordered_map<std::string, std::string> storeLabels;

    // Every link for a field identifier, in map order, as ABMap::Links finds them.
    const std::vector<std::shared_ptr<ABMapLink>>& Links(std::string_view id) const;
    // The first link for a field identifier, as ABMap::Link finds it, or none.
    std::shared_ptr<ABMapLink> Link(std::string_view id) const;
  };

  // How an import treats the contacts the store holds already, and whether it writes at all.
  struct DuplicateOptions {
    ABDuplicateMode mode = ABDuplicateMode::Add;
    // Reads the store's contacts and makes the plan also in add mode (for a report); a dry run
    // and the skip and merge modes always do.
    bool check = false;
    // Everything but writing: the result's plan says what the import would do.
    bool dryRun = false;
    // The region of phone numbers written without a country code, two letters ("NL"); empty for
    // the region of the locale.
    std::string phoneRegion;
    // The import file's name, for the list of imports that can be undone.
    std::string importFile;
    // Where imports into a .vcf file, a server or the GNOME address book keep their journals (a
    // folder beside the preferences); a vCard folder keeps its own in its hidden folder.
    std::filesystem::path journalFolder;
  };

  // What an import reads once when it starts and keeps to its end, so that a language switch or
  // another store chosen during the import changes nothing of it.
  struct ImportSnapshot {
    std::shared_ptr<ABStore> store;
    Language language;
    DateParser::Order dateOrder = DateParser::Order::MonthFirst;
    // True when dateOrder was given explicitly rather than taken from the language.
    bool dateOrderGiven = false;
    // The orders that date columns showed by their values (0-based column → order); a column
    // not here is read in dateOrder.
    std::map<int, DateParser::Order> columnDateOrders;
    // A person that never joins the store: the store is the judge of which dates it can hold.
    std::shared_ptr<ABStorePerson> dateProbe;
    // The links of the map being imported, in the snapshot's language; none until the import
    // indexes its map (a record of another map is read through a new index).
    std::shared_ptr<const LinkIndex> links;
    // The groups that a Groups column named so far, by name: each is found or made once per
    // import, not looked for again for every record.
    std::shared_ptr<std::map<std::string, GroupReference>> columnGroups =
        std::make_shared<std::map<std::string, GroupReference>>();
    DuplicateOptions duplicates;
  };

  // Reads the system level and GMT offset and builds the catalogue; throws
  // std::runtime_error on a system level below 10.2.
  ABAppleAddressBook();

  // Registers where the current language comes from (the application does at start); without
  // one, keys have no texts and dates are read month first.
  static void SetLanguageSource(LanguageSource source);
  static Language CurrentLanguage();

  using ABAddressBook::ImportWithResult;
  ABImportResult ImportWithResult(const std::vector<ABRecord>& records, const ABMap& map,
                                  ABProgressObserver* observer,
                                  const CancelCheck& cancelRequested) override;
  // Shows where the store's contacts are: a folder (or a file's folder) in the user's file
  // manager, a server's address in the browser.
  LaunchResult Launch() override;
  std::string LocalizedFieldName(const ABAddressBookField& field) const override;
  std::string LocalizedLabelText(const std::string& label) const override;

  // The store's label for a mapping label: the store's constants for the known
  // keys, the language's text for other keys, a user's own label unchanged.
  std::string ReplaceKnownLabel(std::string_view label) const;
  std::string ReplaceKnownLabel(std::string_view label, const Language& language) const;

  // Indexes the map's links for an import in the language.
  LinkIndex IndexLinks(const ABMap& map, const Language& language) const;

  // Reads numeric dates in this order instead of the language's; none returns to the language's.
  void DateOrderOverride(std::optional<DateParser::Order> order) { mDateOrderOverride = order; }
  // Chooses the store that imports go into from now on; none returns to a new store on the
  // default vCard folder for each import. Called on the thread that starts the imports, as
  // DateOrderOverride is: a running import keeps the store of its snapshot.
  void SetStore(std::shared_ptr<ABStore> store) { mStore = std::move(store); }
  const std::shared_ptr<ABStore>& Store() const { return mStore; }
  // How the imports from now on treat duplicates and whether they run dry; called as SetStore is.
  // A window runs an import dry first, shows the result's plan, then runs it for real.
  void SetDuplicateOptions(DuplicateOptions options) { mDuplicates = std::move(options); }
  const DuplicateOptions& Duplicates() const { return mDuplicates; }
  // The store, the current language and the date order, as an import starting now sees them.
  ImportSnapshot TakeSnapshot() const;
  // Looks at the date columns (those linked to Birthday and OtherDate) over the records in the
  // range as a whole: a column whose values show one order is read in it throughout. Returns the
  // columns whose numeric dates could be read either way and were left to the guessed order of
  // the language (none when the order was given).
  static std::vector<ABImportResult::GuessedDateOrder> SettleDateOrders(
      const std::vector<ABRecord>& records, const ABMap& map, std::size_t first, std::size_t count,
      ImportSnapshot& snapshot);

  // 1 for 10.2, 2 for 10.3, 3 for 10.4 and later.
  int Version() const { return mVersion; }
  const LocalDate& ReferenceDate() const { return mReferenceDate; }
  std::int32_t GmtOffset() const { return mGmtOffset; }

  // The GMT offset held in the low 24 bits of a location record's last word.
  static std::int32_t GmtOffsetFromLocationWord(std::uint32_t word);

  // True when every value the map's links read from the record is empty: such a record makes
  // no person.
  static bool IsBlank(const ABRecord& record, const ABMap& map);

  // Makes one person of the record in the snapshot's store. On false, `failure` (when given)
  // says what failed, and `failureText` the same as a key.
  bool ImportRecord(const ABRecord& record, const ABMap& map, const GroupReference& group,
                    const ImportSnapshot& snapshot, std::string* failure = nullptr,
                    ABImportResult::KeyedText* failureText = nullptr);
  bool SetStringProperty(ABStorePerson& person, std::string_view key, const ABMapLink& link,
                         const ABRecord& record);
  bool SetDateProperty(ABStorePerson& person, std::string_view key, const ABMapLink& link,
                       const ABRecord& record, const ImportSnapshot& snapshot);
  bool SetStringArrayProperty(ABStorePerson& person, std::string_view key,
                              const std::vector<std::shared_ptr<ABMapLink>>& links,
                              const ABRecord& record, const ImportSnapshot& snapshot);
  bool SetDateArrayProperty(ABStorePerson& person, std::string_view key,
                            const std::vector<std::shared_ptr<ABMapLink>>& links,
                            const ABRecord& record, const ImportSnapshot& snapshot);
  bool SetAddressArrayProperty(ABStorePerson& person, std::string_view key,
                               const std::vector<std::shared_ptr<ABMapLink>>& links,
                               const ABRecord& record, const ImportSnapshot& snapshot);
  // Finds the store's group of that name, or makes and adds one; none on failure.
  GroupReference CreateGroup(ABStore& store, const std::string& name);
  void ReleaseGroup(GroupReference& group);
  // Saves the shared store when it has unsaved changes.
  bool Save();

 private:
  // The store's date for a date text read from a column, or none when the text is empty, not a
  // date, or a date the store cannot hold. A date without a year keeps its year unknown.
  std::optional<ABDate> StoreDate(std::string_view text, int column,
                                  const ImportSnapshot& snapshot) const;
  // The store's label for the link's label, from the snapshot's index when it has it.
  std::string StoreLabel(const ABMapLink& link, const ImportSnapshot& snapshot) const;
  // The store's label of the link's values in this record: its label column's word (a label the
  // field offers, or else the user's own label text), the link's Label when the cell is empty.
  // `preferred` tells whether the word carried the "* " mark of the preferred value.
  std::string RecordLabel(const ABMapLink& link, const ABRecord& record,
                          const ImportSnapshot& snapshot, bool& preferred) const;
  // The date of a link whose sub-links Year, Month and Day read three columns, or none.
  std::optional<ABDate> StoreDateFromParts(const ABMapLink& link, const ABRecord& record,
                                           const ImportSnapshot& snapshot) const;
  // A day as the store keeps it, or none when the store cannot hold it.
  std::optional<ABDate> StoreDay(const LocalDate& day, bool yearUnknown,
                                 const ImportSnapshot& snapshot) const;
  // Makes the person a member of every group the record's Groups column names.
  bool JoinColumnGroups(const std::shared_ptr<ABStorePerson>& person, const ABMapLink& link,
                        const ABRecord& record, const ImportSnapshot& snapshot);

  // After a save: writes the merges and leaves the journal that lets the import be undone.
  static void RecordImport(ABStore& store, const DuplicateOptions& options,
                           ABImportPlanner* planner, ABImportResult& result);

  int mVersion = 3;
  std::int32_t mGmtOffset = 0;
  LocalDate mReferenceDate;
  std::optional<DateParser::Order> mDateOrderOverride;
  std::shared_ptr<ABStore> mStore;
  DuplicateOptions mDuplicates;
};
