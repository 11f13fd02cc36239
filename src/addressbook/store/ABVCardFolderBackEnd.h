#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "addressbook/store/ABStoreBackEnd.h"
#include "addressbook/store/ABStoreIndex.h"

class ABVCardBatch;

// A folder of vCard files, one card per file named by its UID: the store's own default. New cards
// are committed by an ABVCardBatch, with its journal; existing cards are read from the files.
class ABVCardFolderBackEnd final : public ABStoreBackEnd {
 public:
  explicit ABVCardFolderBackEnd(std::filesystem::path folder);
  ~ABVCardFolderBackEnd() override;

  const std::filesystem::path& Folder() const { return mTarget.path; }

  const ABStoreTarget& Target() const override { return mTarget; }
  bool ReadCards(const std::function<void(std::string_view card)>& visit) override;
  // From the store's index of the folder, brought up to date by one listing of it.
  std::optional<std::vector<std::string>> KnownCategories() override;
  bool Begin() override;
  Result Add(std::string_view uid, std::string_view card, const Canceled& canceled) override;
  std::size_t Count() const override;
  Result Commit(const Canceled& canceled) override;
  void Rollback() override;
  bool List(std::vector<ABStoredCard>& cards) override;
  bool VisitCards(
      const std::function<void(const ABStoredCard& card, std::string_view text)>& visit) override;
  std::optional<std::string> VersionOfHash(std::uint64_t hash) const override;
  // From the store's index, brought up to date (and saved) by one listing and a stat of each card.
  std::optional<bool> VisitCardKeys(
      const std::function<void(const ABStoredCard& card, ABCardKeys&& keys)>& visit) override;
  std::optional<std::string> Read(std::string_view name, std::string& version) override;
  bool Replace(std::string_view name, std::string_view card, std::string& version) override;
  bool Remove(std::string_view name, std::string_view version) override;
  std::vector<ABStoreNote> TakeNotes() override;
  const KeyedText& LastReason() const override { return mLastError; }

 private:
  // Reads every file of the folder that `wanted` takes and hands it to `visit`; a folder not made
  // yet holds nothing. False with LastError when the folder cannot be listed.
  bool VisitCardFiles(const std::function<bool(const std::filesystem::path& path)>& wanted,
                      const std::function<void(const std::filesystem::path& path,
                                               const std::string& content)>& visit);
  // Fails with the reason `key` and its arguments, the system's text for `error` last unless it
  // is 0.
  bool Fail(std::string key, std::vector<std::string> arguments, int error);
  // The path of a card named by List; empty (with LastError) for any other name.
  std::filesystem::path CardPath(std::string_view name);

  // Brings the index up to date with the batch's cards after it committed, without reading them.
  void UpdateIndex();

  ABStoreTarget mTarget;
  std::unique_ptr<ABVCardBatch> mBatch;
  // The index the groups were read with; saved when an import commits, so that an import that
  // saves nothing leaves the folder as it was.
  std::unique_ptr<ABStoreIndex> mIndex;
  // While the folder has an index: the entries of the batch's cards, and each card's name hash
  // with its entry, so that the commit updates the index without reading them.
  bool mIndexed = false;
  std::vector<ABStoreIndex::Entry> mWrittenEntries;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> mWrittenCards;
  std::vector<ABStoreNote> mNotes;
  KeyedText mLastError;
};
