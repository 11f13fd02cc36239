#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "addressbook/store/ABStoreBackEnd.h"

// One vCard file holding every card, as address books export and import them. A batch goes into
// the file in one go: the file's bytes as they are, then the new cards, are written to a
// temporary file beside it, made durable and renamed over it; until then the file stays as it
// was, and a failure or cancel leaves it so. Cards are named by their UID.
class ABVCardFileBackEnd final : public ABStoreBackEnd {
 public:
  explicit ABVCardFileBackEnd(std::filesystem::path file);
  ~ABVCardFileBackEnd() override;

  const std::filesystem::path& File() const { return mTarget.path; }

  const ABStoreTarget& Target() const override { return mTarget; }
  bool ReadCards(const std::function<void(std::string_view card)>& visit) override;
  bool Begin() override;
  Result Add(std::string_view uid, std::string_view card, const Canceled& canceled) override;
  std::size_t Count() const override { return mCount; }
  Result Commit(const Canceled& canceled) override;
  void Rollback() override;
  bool List(std::vector<ABStoredCard>& cards) override;
  bool VisitCards(
      const std::function<void(const ABStoredCard& card, std::string_view text)>& visit) override;
  std::optional<std::string> VersionOfHash(std::uint64_t hash) const override;
  // A card in the file is known by its UID.
  std::string NewCardName(std::string_view uid) const override { return std::string(uid); }
  std::optional<std::string> Read(std::string_view name, std::string& version) override;
  bool Replace(std::string_view name, std::string_view card, std::string& version) override;
  bool Remove(std::string_view name, std::string_view version) override;
  std::vector<ABStoreNote> TakeNotes() override { return std::exchange(mNotes, {}); }
  const KeyedText& LastReason() const override { return mLastError; }

  // What the temporary file of a batch is tagged with: ".NAME.quillbrook-????????.tmp".
  static constexpr std::string_view kTemporaryTag = "quillbrook-";

  // Where each card of a text begins and ends (its line end included), in order; a card inside a
  // card belongs to the outer one.
  struct Span {
    std::size_t begin;
    std::size_t end;
  };
  static std::vector<Span> CardSpans(std::string_view text);

 private:
  // Puts `card` (empty to remove) where the named card is, only if it is still at `version`.
  bool Substitute(std::string_view name, std::string_view version, std::string_view card);
  // Fails with the reason `key`, whose arguments are the file, `more`, and the system's text for
  // `error` unless it is 0.
  bool Fail(std::string key, int error, std::vector<std::string> more = {});
  // The file's whole content into `content`; a missing file is empty. False with LastError.
  bool ReadFile(std::string& content, bool& exists);
  // Finds the card of that UID in `content`; false with LastError when there is none.
  bool FindCard(std::string_view name, const std::string& content, Span& span);
  // Creates the batch's temporary file and locks it; -1 with errno set.
  int CreateLockedTemporary(const std::filesystem::path& folder);
  // Removes the temporary files that killed imports into the file left, with a note.
  void RemoveLeftovers(const std::filesystem::path& folder);
  // Removes the batch's temporary file and cards, keeping LastError.
  void Discard();
  // Writes the buffered cards to the temporary file.
  bool FlushBuffer();
  // Writes a whole new content over the file when it still holds `expected`.
  bool Rewrite(const std::string& expected, const std::string& content);

  ABStoreTarget mTarget;
  // The file the path leads to through its links.
  std::filesystem::path mResolved;
  std::string mTemporary;
  int mFd = -1;
  std::string mBuffer;
  std::size_t mCount = 0;
  // What the file was when the batch began, so that a change by someone else is not overwritten.
  bool mExisted = false;
  dev_t mDevice = 0;
  ino_t mInode = 0;
  off_t mSize = 0;
  std::int64_t mModified = 0;
  mode_t mMode = 0;
  std::vector<ABStoreNote> mNotes;
  KeyedText mLastError;
};
