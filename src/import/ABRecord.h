#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One row of an import file: its fields in column order, numbered from 0. A record holds two
// words: a pointer to its text and either a pointer to an index of where each field lies in it
// or, for a short plain record, its length, separator and field count. A record built from
// fields owns one block with text and index; a loaded record points into its import file's text
// and index, so that loading copies nothing. A copy always owns its block.
class ABRecord final {
 public:
  ABRecord() = default;
  explicit ABRecord(std::span<const std::string_view> fields);
  ABRecord(std::initializer_list<std::string_view> fields);
  ABRecord(const ABRecord& other);
  ABRecord& operator=(const ABRecord& other);
  ABRecord(ABRecord&& other) noexcept;
  ABRecord& operator=(ABRecord&& other) noexcept;
  ~ABRecord();

  void AppendField(std::string_view value);
  // The field at a 0-based index; the empty text for an index outside the record.
  std::string_view Field(std::size_t index) const;
  std::size_t FieldCount() const {
    if ((mIndex & kPlain) != 0) {
      return (mIndex >> kPlainCountShift) & kPlainCountMask;
    }
    return mIndex != 0 ? Index()[0] & kCountMask : 0;
  }
  std::vector<std::string> Fields() const;

  bool operator==(const ABRecord& other) const;

  // For loaders, which keep text and index alive as long as their records. bounds holds the
  // begin and end of each field in text, in order, fields apart (a separator lies between).
  // The most fields and the longest text a record can have.
  static constexpr std::size_t kMaxFields = (std::size_t{1} << 30) - 1;
  static constexpr std::size_t kMaxText = UINT32_MAX;
  // A record no longer than this whose fields are exactly the runs between separators needs no
  // index: a field is found by looking for separators, which costs little in so short a text.
  static constexpr std::size_t kPlainMaxText = 1024;
  // How the index for bounds is laid out: its size in words (none for a plain record) and
  // whether its fields are wide.
  struct IndexLayout {
    std::size_t words;
    bool wide;
  };
  // separator: the byte between the fields in text, or '\0' when a field may hold it too.
  static IndexLayout LayoutOf(std::span<const std::uint32_t> bounds, char separator = '\0');
  // LayoutOf worked out field by field, as a loader finds the bounds.
  class LayoutTally final {
   public:
    void Add(std::uint32_t begin, std::uint32_t end) {
      // Whether every field begins right after the byte that ends the field before it.
      mAdjacent = mAdjacent && begin == mNext;
      mWide = mWide || end > kNarrowEndMask || begin - mNext > kNarrowMaxSkip;
      mNext = end + 1;
      ++mFields;
    }
    IndexLayout Layout(char separator) const;

   private:
    std::size_t mFields = 0;
    std::uint32_t mNext = 0;
    bool mAdjacent = true;
    bool mWide = false;
  };
  // Writes the index for bounds, laid out as LayoutOf says, at index (layout.words words; null
  // for none) and returns a record over it.
  static ABRecord View(const char* text, std::span<const std::uint32_t> bounds,
                       const IndexLayout& layout, std::uint32_t* index, char separator = '\0');

 private:
  // Word 0 of an index: the field count, whether the fields are wide, whether the record owns
  // the block. A narrow field takes 16 bits: its end (below 8 KiB) and, in the top three bits,
  // how many bytes after the byte that follows the field before it it begins, which covers the
  // quotes and blanks around most CSV values. A wide field takes its begin and end in 32 bits
  // each.
  static constexpr std::uint32_t kCountMask = (1u << 30) - 1;
  static constexpr std::uint32_t kWide = 1u << 30;
  static constexpr std::uint32_t kOwned = 1u << 31;
  static constexpr unsigned kNarrowEndBits = 13;
  static constexpr std::uint32_t kNarrowEndMask = (1u << kNarrowEndBits) - 1;
  static constexpr std::uint32_t kNarrowMaxSkip = 7;
  // A plain record's word, its low bit set (an index is 4-byte aligned): the separator in bits 1
  // to 8, the field count in bits 9 to 19, the length of the text in bits 20 to 31.
  static constexpr std::uintptr_t kPlain = 1;
  static constexpr unsigned kPlainSeparatorShift = 1;
  static constexpr unsigned kPlainCountShift = 9;
  static constexpr std::uintptr_t kPlainCountMask = (1u << 11) - 1;
  static constexpr unsigned kPlainLengthShift = 20;
  static_assert(kPlainMaxText + 1 <= kPlainCountMask && kPlainMaxText < (1u << 12));

  ABRecord(const char* text, const std::uint32_t* index)
      : mText(text), mIndex(reinterpret_cast<std::uintptr_t>(index)) {}
  const std::uint32_t* Index() const { return reinterpret_cast<const std::uint32_t*>(mIndex); }
  static void WriteIndex(std::span<const std::uint32_t> bounds, std::uint32_t* index, bool wide);
  void Release();

  const char* mText = nullptr;
  // The index's address, or a plain record's word (kPlain set); 0 for a record without fields.
  std::uintptr_t mIndex = 0;
};
