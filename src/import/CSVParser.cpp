#include "import/CSVParser.h"

#include <stdexcept>
#include <utility>

#include "base/ByteScan.h"
#include "base/CaseInsensitive.h"

namespace {

// The next double quote, separator or line break at or after p, or end. The usual separators get
// the vector scan.
const char* FindSpecial(const char* p, const char* end, char separator) {
  switch (separator) {
    case ',':
      return bytescan::FindAny<'"', ',', '\r', '\n'>(p, end);
    case ';':
      return bytescan::FindAny<'"', ';', '\r', '\n'>(p, end);
    case '\t':
      return bytescan::FindAny<'"', '\t', '\r', '\n'>(p, end);
    default:
      while (p < end && *p != '"' && *p != separator && *p != '\r' && *p != '\n') {
        ++p;
      }
      return p;
  }
}

// The line (from 1) that holds the byte at offset.
std::size_t LineOf(const char* data, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    line += data[i] == '\n' || (data[i] == '\r' && data[i + 1] != '\n') ? 1 : 0;
  }
  return line;
}

}  // namespace

CSVParser::CSVParser(std::string text, bool useFirstLine, char separator)
    : mData(std::move(text)),
      mMid(mData),
      mLength(mData.size()),
      mUseFirstLine(useFirstLine),
      mSeparator(separator == '"' || separator == '\r' || separator == '\n' ? ',' : separator) {
  ParseNextLine();
  if (mUseFirstLine) {
    ParseNextLine();
  }
}

CSVField CSVParser::IdxField(std::size_t index) const {
  if (index < 1 || index > mValues.size()) {
    throw std::out_of_range("CSV field index out of range");
  }
  return CSVField(FieldName(index - 1), std::string(mValues[index - 1]));
}

std::optional<CSVField> CSVParser::Field(std::string_view name) const {
  for (std::size_t i = 0; i < mValues.size(); ++i) {
    std::string fieldName = FieldName(i);
    if (caseinsensitive::Equal(fieldName, name)) {
      return CSVField(std::move(fieldName), std::string(mValues[i]));
    }
  }
  return std::nullopt;
}

void CSVParser::MoveNext() {
  ParseNextLine();
}

std::string CSVParser::FieldName(std::size_t index) const {
  if (index < mFieldNames.size()) {
    return mFieldNames[index];
  }
  return "field" + std::to_string(index + 1);
}

void CSVParser::ParseNextLine() {
  if (mOffset >= mLength) {
    mEOF = true;
    return;
  }
  mPieces.clear();
  mScratch.clear();
  // A separator always opens one more field, even when the text ends right after it.
  while (ParseField() == FieldEnd::Separator) {
  }
  const char* data = mMid.Data();
  mValues.clear();
  for (const Piece& piece : mPieces) {
    const char* base = piece.inScratch ? mScratch.data() : data;
    mValues.emplace_back(base + piece.begin, piece.length);
  }
  if (mUseFirstLine && mOnFirstLine) {
    mFieldNames.assign(mValues.begin(), mValues.end());
    mValues.clear();
  }
  mOnFirstLine = false;
}

CSVParser::FieldEnd CSVParser::ParseField() {
  const char* data = mMid.Data();
  // Blanks before the field and directly after its opening quote are skipped, but for a blank
  // that separates.
  bool quoted = false;
  std::size_t quoteAt = 0;
  while (mOffset < mLength) {
    const char c = data[mOffset];
    if ((c == ' ' || c == '\t') && c != mSeparator) {
      ++mOffset;
    } else if (c == '"' && !quoted) {
      quoted = true;
      quoteAt = mOffset;
      ++mOffset;
    } else {
      break;
    }
  }

  // The value is the run [runStart, end) of the text, after what mScratch holds when a doubled
  // quote broke the run.
  std::size_t runStart = mOffset;
  bool inScratch = false;
  const std::size_t scratchStart = mScratch.size();
  auto finish = [&](std::size_t end, FieldEnd how) {
    if (inScratch) {
      mScratch.append(data + runStart, end - runStart);
      mPieces.push_back({true, scratchStart, mScratch.size() - scratchStart});
    } else {
      mPieces.push_back({false, runStart, end - runStart});
    }
    return how;
  };

  while (mOffset < mLength) {
    mOffset =
        static_cast<std::size_t>(FindSpecial(data + mOffset, data + mLength, mSeparator) - data);
    if (mOffset >= mLength) {
      break;
    }
    const std::size_t at = mOffset;
    const char c = data[mOffset++];
    const bool atEnd = mOffset >= mLength;
    const char d = atEnd ? '\0' : data[mOffset];
    if (c == '"') {
      if (atEnd) {
        return finish(at, FieldEnd::EndOfText);
      }
      if (d == '"') {
        // Keep the first quote of the pair, drop the second.
        mScratch.append(data + runStart, mOffset - runStart);
        inScratch = true;
        runStart = ++mOffset;
      } else if (d == mSeparator) {
        ++mOffset;
        return finish(at, FieldEnd::Separator);
      } else if (d == '\r' || d == '\n') {
        ++mOffset;
        if (d == '\r' && mOffset < mLength && data[mOffset] == '\n') {
          ++mOffset;
        }
        return finish(at, FieldEnd::LineBreak);
      } else {
        // A stray quote is kept as a character, and quoting ends with it, so that it cannot
        // swallow the separators and line breaks after it.
        quoted = false;
      }
    } else if (quoted) {
      continue;
    } else if (c == mSeparator) {
      return finish(at, FieldEnd::Separator);
    } else {
      // An unquoted CR or LF ends the line, taking one directly following LF with it.
      if (!atEnd && d == '\n') {
        ++mOffset;
      }
      return finish(at, FieldEnd::LineBreak);
    }
  }
  if (quoted) {
    mUnclosedQuoteLine = LineOf(data, quoteAt);
  }
  return finish(mOffset, FieldEnd::EndOfText);
}
