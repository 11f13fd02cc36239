#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One row of an import file: its fields in column order, numbered from 0. A record holds two
// pointers: to its text and to an index of where each field lies in it. A record built from
// fields owns one block with both; a loaded record points into its import file's text and
// index, so that loading copies nothing. A copy always owns its block.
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
  std::size_t FieldCount() const { return mIndex != nullptr ? mIndex[0] & kCountMask : 0; }
  std::vector<std::string> Fields() const;

  bool operator==(const ABRecord& other) const;

  // For loaders, which keep text and index alive as long as their records. bounds holds the
  // begin and end of each field in text, in order, fields apart (a separator lies between).
  // The most fields and the longest text a record can have.
  static constexpr std::size_t kMaxFields = (std::size_t{1} << 30) - 1;
  static constexpr std::size_t kMaxText = UINT32_MAX;
  // How the index for bounds is laid out: its size in words and whether its fields are wide.
  struct IndexLayout {
    std::size_t words;
    bool wide;
  };
  static IndexLayout LayoutOf(std::span<const std::uint32_t> bounds);
  // Writes the index for bounds, laid out as LayoutOf says, at index (layout.words words) and
  // returns a record over it.
  static ABRecord View(const char* text, std::span<const std::uint32_t> bounds,
                       const IndexLayout& layout, std::uint32_t* index);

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

  ABRecord(const char* text, const std::uint32_t* index) : mText(text), mIndex(index) {}
  static void WriteIndex(std::span<const std::uint32_t> bounds, std::uint32_t* index, bool wide);
  void Release();

  const char* mText = nullptr;
  const std::uint32_t* mIndex = nullptr;
};
