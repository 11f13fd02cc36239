/*
 * Builds, copies and reads records whose fields are found either through an index of 32-bit words
 * or, for a plain record, by scanning for its separator. The constructor lays the fields out one
 * byte apart and lets LayoutOf choose narrow or wide entries. It then puts index and text in one
 * block marked kOwned in word 0. View writes the same kind of index into a loader's memory and
 * leaves it unowned. Copying and AppendField collect the fields through Field and rebuild a fresh
 * block, and Release frees a block only when it is owned.
 */
#include "import/ABRecord.h"

#include <cstring>
#include <stdexcept>
#include <utility>

ABRecord::ABRecord(std::span<const std::string_view> fields) {
  if (fields.empty()) {
    return;
  }
  if (fields.size() > kMaxFields) {
    throw std::length_error("record too large");
  }
  // The fields one byte apart, as a loader's would be.
  std::vector<std::uint32_t> bounds(2 * fields.size());
  std::size_t end = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Each field begins one byte after the previous end: fields "ab" and "c" give bounds {0,2,3,4}
    // and the text "ab\tc".
    const std::size_t begin = i == 0 ? 0 : end + 1;
    end = begin + fields[i].size();
    if (end > kMaxText) {
      throw std::length_error("record too large");
    }
    bounds[2 * i] = static_cast<std::uint32_t>(begin);
    bounds[2 * i + 1] = static_cast<std::uint32_t>(end);
  }
  // With no separator passed, LayoutOf never picks the plain form, so a built record always has an
  // index and a tab inside a field cannot split it.
  const IndexLayout layout = LayoutOf(bounds);
  // The index words come first, then the text rounded up to whole words. For bounds {0,2,3,4} that
  // is a narrow index of 1 + 1 words and one text word.
  auto* block = new std::uint32_t[layout.words + (end + 3) / 4];
  WriteIndex(bounds, block, layout.wide);
  // This is set after WriteIndex, which overwrites word 0. View leaves the bit clear, so a
  // loader's index is never freed.
  block[0] |= kOwned;
  char* text = reinterpret_cast<char*>(block + layout.words);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!fields[i].empty()) {
      std::memcpy(text + bounds[2 * i], fields[i].data(), fields[i].size());
    }
    // No separator follows the last field; the text ends at end.
    if (i + 1 < fields.size()) {
      text[bounds[2 * i + 1]] = '\t';
    }
  }
  mText = text;
  mIndex = reinterpret_cast<std::uintptr_t>(block);
}

ABRecord::ABRecord(std::initializer_list<std::string_view> fields)
    : ABRecord(std::span<const std::string_view>(fields.begin(), fields.size())) {}

// mText and mIndex start empty, so the Release inside the move assignment has nothing to free.
ABRecord::ABRecord(const ABRecord& other) {
  *this = other;
}

ABRecord& ABRecord::operator=(const ABRecord& other) {
  if (this != &other) {
    std::vector<std::string_view> fields;
    fields.reserve(other.FieldCount());
    for (std::size_t i = 0; i < other.FieldCount(); ++i) {
      fields.push_back(other.Field(i));
    }
    // Built before the old block goes, as other may be a view into it.
    ABRecord copy(fields);
    *this = std::move(copy);
  }
  return *this;
}

ABRecord::ABRecord(ABRecord&& other) noexcept
    : mText(std::exchange(other.mText, nullptr)), mIndex(std::exchange(other.mIndex, 0)) {}

ABRecord& ABRecord::operator=(ABRecord&& other) noexcept {
  if (this != &other) {
    Release();
    mText = std::exchange(other.mText, nullptr);
    mIndex = std::exchange(other.mIndex, 0);
  }
  return *this;
}

ABRecord::~ABRecord() {
  Release();
}

void ABRecord::Release() {
  // A plain word, or an index without kOwned, refers to memory this record does not own.
  if (mIndex != 0 && (mIndex & kPlain) == 0 && (Index()[0] & kOwned) != 0) {
    delete[] Index();
  }
  mText = nullptr;
  mIndex = 0;
}

ABRecord::IndexLayout ABRecord::LayoutOf(std::span<const std::uint32_t> bounds, char separator) {
  LayoutTally tally;
  for (std::size_t i = 0; i < bounds.size(); i += 2) {
    tally.Add(bounds[i], bounds[i + 1]);
  }
  return tally.Layout(separator);
}

ABRecord::IndexLayout ABRecord::LayoutTally::Layout(char separator) const {
  if (mFields == 0) {
    return {0, false};
  }
  // A record is plain only when its fields start at 0 and lie exactly one separator apart; mNext -
  // 1 is then the text length.
  if (mAdjacent && separator != '\0' && mNext - 1 <= kPlainMaxText) {
    return {0, false};
  }
  // Narrow entries take 16 bits, two to a word, so 3 fields take 1 + 2 words; wide entries take 2
  // words per field.
  return {1 + (mWide ? 2 * mFields : (mFields + 1) / 2), mWide};
}

void ABRecord::WriteIndex(std::span<const std::uint32_t> bounds, std::uint32_t* index, bool wide) {
  index[0] = static_cast<std::uint32_t>(bounds.size() / 2) | (wide ? kWide : 0);
  if (wide) {
    std::memcpy(index + 1, bounds.data(), bounds.size_bytes());
    return;
  }
  auto* narrow = reinterpret_cast<char*>(index + 1);
  std::uint32_t next = 0;
  for (std::size_t i = 0; i < bounds.size(); i += 2) {
    const auto field =
        static_cast<std::uint16_t>(((bounds[i] - next) << kNarrowEndBits) | bounds[i + 1]);
    // Because i steps by two, narrow + i is the 2-byte entry of field i / 2.
    std::memcpy(narrow + i, &field, sizeof field);
    next = bounds[i + 1] + 1;
  }
}

ABRecord ABRecord::View(const char* text, std::span<const std::uint32_t> bounds,
                        const IndexLayout& layout, std::uint32_t* index, char separator) {
  if (bounds.empty()) {
    return {};
  }
  if (layout.words == 0) {
    ABRecord record;
    record.mText = text;
    // The count comes from bounds.size() / 2, and the length from the last field's end, which in
    // the plain case is the whole text.
    record.mIndex = kPlain |
                    std::uintptr_t{static_cast<unsigned char>(separator)} << kPlainSeparatorShift |
                    std::uintptr_t{bounds.size() / 2} << kPlainCountShift |
                    std::uintptr_t{bounds.back()} << kPlainLengthShift;
    return record;
  }
  WriteIndex(bounds, index, layout.wide);
  return ABRecord(text, index);
}

void ABRecord::AppendField(std::string_view value) {
  std::vector<std::string_view> fields;
  fields.reserve(FieldCount() + 1);
  for (std::size_t i = 0; i < FieldCount(); ++i) {
    fields.push_back(Field(i));
  }
  fields.push_back(value);
  // value may lie in this record's own text, so the new block is built before the move releases
  // the old one. Each append copies every field.
  ABRecord longer(fields);
  *this = std::move(longer);
}

std::string_view ABRecord::Field(std::size_t index) const {
  if (index >= FieldCount()) {
    return {};
  }
  if ((mIndex & kPlain) != 0) {
    const char separator = static_cast<char>(mIndex >> kPlainSeparatorShift);
    const char* begin = mText;
    const char* const end = mText + (mIndex >> kPlainLengthShift);
    for (; index > 0; --index) {
      begin = static_cast<const char*>(std::memchr(begin, separator, end - begin)) + 1;
    }
    const auto* stop = static_cast<const char*>(std::memchr(begin, separator, end - begin));
    return std::string_view(begin, (stop != nullptr ? stop : end) - begin);
  }
  std::uint32_t begin;
  std::uint32_t end;
  if ((Index()[0] & kWide) != 0) {
    begin = Index()[1 + 2 * index];
    end = Index()[2 + 2 * index];
  } else {
    // Two fields in one load: the one before, whose end this field's begin counts from, and
    // this one.
    const auto* narrow = reinterpret_cast<const char*>(Index() + 1);
    std::uint16_t fields[2] = {0, 0};
    std::uint32_t next = 0;
    if (index == 0) {
      std::memcpy(&fields[1], narrow, sizeof fields[1]);
    } else {
      std::memcpy(fields, narrow + 2 * (index - 1), sizeof fields);
      // The field before ends at its low 13 bits; this field begins one byte after that end plus
      // its own skip.
      next = (fields[0] & kNarrowEndMask) + 1u;
    }
    begin = next + (fields[1] >> kNarrowEndBits);
    end = fields[1] & kNarrowEndMask;
  }
  return std::string_view(mText + begin, end - begin);
}

std::vector<std::string> ABRecord::Fields() const {
  std::vector<std::string> fields;
  fields.reserve(FieldCount());
  for (std::size_t i = 0; i < FieldCount(); ++i) {
    fields.emplace_back(Field(i));
  }
  return fields;
}

// Only fields are compared, so a plain record and an indexed one holding the same fields are
// equal.
bool ABRecord::operator==(const ABRecord& other) const {
  if (FieldCount() != other.FieldCount()) {
    return false;
  }
  for (std::size_t i = 0; i < FieldCount(); ++i) {
    if (Field(i) != other.Field(i)) {
      return false;
    }
  }
  return true;
}
