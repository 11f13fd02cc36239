#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One row of an import file: its fields in column order, numbered from 0. A record holds two
// pointers: to its text and to an index of where each field ends in it. A record built from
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

  // For loaders, which keep text and index alive as long as their records. Field i of text ends
  // at ends[i] and begins one byte after field i-1 ends (field 0 at text): the byte between two
  // fields is the separator, whatever it holds.
  // The most fields and the longest text a record can have.
  static constexpr std::size_t kMaxFields = (std::size_t{1} << 30) - 1;
  static constexpr std::size_t kMaxText = UINT32_MAX;
  // The words of index that View needs for fields ending at ends.
  static std::size_t IndexWords(std::span<const std::uint32_t> ends);
  // Writes the index for ends at index (IndexWords words) and returns a record over it.
  static ABRecord View(const char* text, std::span<const std::uint32_t> ends, std::uint32_t* index);

 private:
  // Word 0 of an index: the field count, whether the ends are 32-bit (else 16-bit, for text up
  // to 64 KiB), whether the record owns the block; then the end of each field.
  static constexpr std::uint32_t kCountMask = (1u << 30) - 1;
  static constexpr std::uint32_t kWide = 1u << 30;
  static constexpr std::uint32_t kOwned = 1u << 31;

  ABRecord(const char* text, const std::uint32_t* index) : mText(text), mIndex(index) {}
  static void WriteIndex(std::span<const std::uint32_t> ends, std::uint32_t* index, bool wide);
  static bool NeedsWide(std::span<const std::uint32_t> ends);
  void Release();

  const char* mText = nullptr;
  const std::uint32_t* mIndex = nullptr;
};
