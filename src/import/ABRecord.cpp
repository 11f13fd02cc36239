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
  std::vector<std::uint32_t> ends(fields.size());
  std::size_t end = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    end += (i == 0 ? 0 : 1) + fields[i].size();
    if (end > kMaxText) {
      throw std::length_error("record too large");
    }
    ends[i] = static_cast<std::uint32_t>(end);
  }
  const std::size_t indexWords = IndexWords(ends);
  auto* block = new std::uint32_t[indexWords + (end + 3) / 4];
  WriteIndex(ends, block, NeedsWide(ends));
  block[0] |= kOwned;
  char* text = reinterpret_cast<char*>(block + indexWords);
  std::size_t begin = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!fields[i].empty()) {
      std::memcpy(text + begin, fields[i].data(), fields[i].size());
    }
    if (i + 1 < fields.size()) {
      text[ends[i]] = '\t';
    }
    begin = ends[i] + 1;
  }
  mText = text;
  mIndex = block;
}

ABRecord::ABRecord(std::initializer_list<std::string_view> fields)
    : ABRecord(std::span<const std::string_view>(fields.begin(), fields.size())) {}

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
    : mText(std::exchange(other.mText, nullptr)), mIndex(std::exchange(other.mIndex, nullptr)) {}

ABRecord& ABRecord::operator=(ABRecord&& other) noexcept {
  if (this != &other) {
    Release();
    mText = std::exchange(other.mText, nullptr);
    mIndex = std::exchange(other.mIndex, nullptr);
  }
  return *this;
}

ABRecord::~ABRecord() {
  Release();
}

void ABRecord::Release() {
  if (mIndex != nullptr && (mIndex[0] & kOwned) != 0) {
    delete[] mIndex;
  }
  mText = nullptr;
  mIndex = nullptr;
}

bool ABRecord::NeedsWide(std::span<const std::uint32_t> ends) {
  return !ends.empty() && ends.back() > UINT16_MAX;
}

std::size_t ABRecord::IndexWords(std::span<const std::uint32_t> ends) {
  if (ends.empty()) {
    return 0;
  }
  return 1 + (NeedsWide(ends) ? ends.size() : (ends.size() + 1) / 2);
}

void ABRecord::WriteIndex(std::span<const std::uint32_t> ends, std::uint32_t* index, bool wide) {
  index[0] = static_cast<std::uint32_t>(ends.size()) | (wide ? kWide : 0);
  if (wide) {
    std::memcpy(index + 1, ends.data(), ends.size_bytes());
    return;
  }
  auto* narrow = reinterpret_cast<char*>(index + 1);
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const auto end = static_cast<std::uint16_t>(ends[i]);
    std::memcpy(narrow + 2 * i, &end, sizeof end);
  }
}

ABRecord ABRecord::View(const char* text, std::span<const std::uint32_t> ends,
                        std::uint32_t* index) {
  if (ends.empty()) {
    return {};
  }
  WriteIndex(ends, index, NeedsWide(ends));
  return ABRecord(text, index);
}

void ABRecord::AppendField(std::string_view value) {
  std::vector<std::string_view> fields;
  fields.reserve(FieldCount() + 1);
  for (std::size_t i = 0; i < FieldCount(); ++i) {
    fields.push_back(Field(i));
  }
  fields.push_back(value);
  ABRecord longer(fields);
  *this = std::move(longer);
}

std::string_view ABRecord::Field(std::size_t index) const {
  if (index >= FieldCount()) {
    return {};
  }
  std::uint32_t begin;
  std::uint32_t end;
  if ((mIndex[0] & kWide) != 0) {
    begin = index == 0 ? 0 : mIndex[index] + 1;
    end = mIndex[1 + index];
  } else {
    // Two ends in one load: the one before this field's and its own.
    const auto* narrow = reinterpret_cast<const char*>(mIndex + 1);
    std::uint16_t ends[2] = {0, 0};
    if (index == 0) {
      std::memcpy(&ends[1], narrow, sizeof ends[1]);
    } else {
      std::memcpy(ends, narrow + 2 * (index - 1), sizeof ends);
    }
    begin = index == 0 ? 0 : ends[0] + 1u;
    end = ends[1];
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
