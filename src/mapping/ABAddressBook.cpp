/*
 * Keeps one process-wide factory for making address books by name, and gives the base class's
 * default answers, which a concrete book overrides.
 */
#include "mapping/ABAddressBook.h"

#include <mutex>
#include <utility>

namespace {

std::mutex gFactoryMutex;
ABAddressBook::Factory gFactory;

}  // namespace

void ABAddressBook::SetFactory(Factory factory) {
  std::lock_guard<std::mutex> lock(gFactoryMutex);
  gFactory = std::move(factory);
}

// The factory is copied under the lock and called outside it, so a slow factory does not hold the
// mutex, and one that calls SetFactory does not deadlock on it.
std::shared_ptr<ABAddressBook> ABAddressBook::ByName(std::string_view name) {
  Factory factory;
  {
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    factory = gFactory;
  }
  return factory ? factory(name) : nullptr;
}

void ABAddressBook::AppendField(ABAddressBookField::Pointer field) {
  mFields.push_back(std::move(field));
}

// Both cancelled and imported count as success; only Failed gives false.
bool ABAddressBook::Import(const std::vector<ABRecord>& records, const ABMap& map,
                           ABProgressObserver* observer) {
  return ImportWithResult(records, map, observer).outcome != ABImportResult::Outcome::Failed;
}

ABImportResult ABAddressBook::ImportWithResult(const std::vector<ABRecord>& records,
                                               const ABMap& map, ABProgressObserver* observer) {
  return ImportWithResult(records, map, observer, CancelCheck());
}

// The base cannot import, so every call fails with reason Unexpected.
ABImportResult ABAddressBook::ImportWithResult(const std::vector<ABRecord>&, const ABMap&,
                                               ABProgressObserver*, const CancelCheck&) {
  ABImportResult result;
  result.outcome = ABImportResult::Outcome::Failed;
  result.reason = ABImportResult::Reason::Unexpected;
  result.arguments = {"this address book cannot import"};
  return result;
}

ABAddressBook::LaunchResult ABAddressBook::Launch() {
  return LaunchResult::Shown;
}

// Without localization, the field's ID serves as its name.
std::string ABAddressBook::LocalizedFieldName(const ABAddressBookField& field) const {
  return field.ID();
}

std::string ABAddressBook::LocalizedLabelText(const std::string&) const {
  return {};
}
