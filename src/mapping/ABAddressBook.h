#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mapping/ABAddressBookField.h"
#include "mapping/ABImportResult.h"

class ABMap;
class ABProgressObserver;
class ABRecord;

// An address book: its name and its catalogue of fields. The base answers with defaults; the
// concrete address book builds the catalogue and overrides the virtual operations.
class ABAddressBook {
 public:
  // Makes an address book for the name a map file gives.
  using Factory = std::function<std::shared_ptr<ABAddressBook>(std::string_view name)>;
  // Asked while an import runs, also once ProgressStep is no longer called (during the save):
  // true stops the import, and nothing of it is saved.
  using CancelCheck = std::function<bool()>;

  ABAddressBook() = default;
  virtual ~ABAddressBook() = default;
  ABAddressBook(const ABAddressBook&) = delete;
  ABAddressBook& operator=(const ABAddressBook&) = delete;

  // Registers how address books are made by name; the application registers its concrete book
  // at start, so that this layer needs nothing from the layers above it.
  static void SetFactory(Factory factory);
  // A new address book for a name, or none when no factory is registered or it knows none.
  static std::shared_ptr<ABAddressBook> ByName(std::string_view name);

  std::size_t FieldCount() const { return mFields.size(); }
  const ABAddressBookField::Pointer& Field(std::size_t index) const { return mFields.at(index); }
  const std::vector<ABAddressBookField::Pointer>& Fields() const { return mFields; }
  void AppendField(ABAddressBookField::Pointer field);

  // Imports the records through the map, reporting to the observer (which may be null): true
  // when the range was imported or the import was cancelled, false when it failed.
  bool Import(const std::vector<ABRecord>& records, const ABMap& map, ABProgressObserver* observer);
  // The import with what became of it: imported, cancelled or failed, counts and reason.
  ABImportResult ImportWithResult(const std::vector<ABRecord>& records, const ABMap& map,
                                  ABProgressObserver* observer);
  // As above; `cancelRequested` (may be empty) is asked besides the observer's steps.
  virtual ABImportResult ImportWithResult(const std::vector<ABRecord>& records, const ABMap& map,
                                          ABProgressObserver* observer,
                                          const CancelCheck& cancelRequested);
  // What showing the address book came to: shown, nothing there yet, or no program to show it.
  enum class LaunchResult { Shown, NothingToShow, NoOpener };
  // Shows the user the address book's own program.
  virtual LaunchResult Launch();
  // The field's display name in the current language.
  virtual std::string LocalizedFieldName(const ABAddressBookField& field) const;
  // The display text of a label key, or empty when the label is not one of this book's keys.
  virtual std::string LocalizedLabelText(const std::string& label) const;

  const std::string& Name() const { return mName; }
  void Name(std::string name) { mName = std::move(name); }

 private:
  std::vector<ABAddressBookField::Pointer> mFields;
  std::string mName;
};
