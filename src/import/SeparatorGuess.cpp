#include "import/SeparatorGuess.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "base/CaseInsensitive.h"

namespace {

// Enough lines to tell a pattern from chance, few enough that a huge file costs nothing.
constexpr std::size_t kSampleLines = 50;
constexpr std::size_t kSampleBytes = 64 * 1024;

constexpr std::array<char, 3> kCandidates{',', ';', '\t'};

struct LineCounts {
  std::array<std::size_t, kCandidates.size()> counts{};
};

// Whether every line holds the candidate at index as many times as the first line (the column
// names) does, at least once; a lenient look forgives a quarter of the lines another number, as
// some exports leave out trailing empty fields.
bool Consistent(const std::vector<LineCounts>& lines, std::size_t index, bool lenient) {
  const std::size_t first = lines.front().counts[index];
  if (first == 0) {
    return false;
  }
  std::size_t same = 0;
  for (const LineCounts& line : lines) {
    same += line.counts[index] == first ? 1 : 0;
  }
  return lenient ? 4 * same >= 3 * lines.size() : same == lines.size();
}

}  // namespace

std::optional<char> GuessSeparator(std::string_view text) {
  // Lines as the parser reads them: a quoted line break stays inside its record, and a quoted
  // separator counts for nothing. Blank lines say nothing.
  std::vector<LineCounts> lines;
  LineCounts current;
  bool quoted = false;
  bool blank = true;
  std::size_t i = 0;
  const std::size_t end = std::min(text.size(), kSampleBytes);
  for (; i < end && lines.size() < kSampleLines; ++i) {
    const char c = text[i];
    if (c == '"') {
      quoted = !quoted;
      blank = false;
    } else if (quoted) {
      continue;
    } else if (c == '\r' || c == '\n') {
      if (!blank) {
        lines.push_back(current);
      }
      current = {};
      blank = true;
    } else {
      for (std::size_t k = 0; k < kCandidates.size(); ++k) {
        current.counts[k] += c == kCandidates[k] ? 1 : 0;
      }
      blank = blank && (c == ' ' || c == '\t');
    }
  }
  // The last line counts only when the text ends with it, not where the sample cut it short.
  if (!blank && i == text.size() && lines.size() < kSampleLines) {
    lines.push_back(current);
  }
  if (lines.empty()) {
    return std::nullopt;
  }
  if (Consistent(lines, 0, false)) {
    return ',';
  }
  // Of semicolons and tabs both steady, the more numerous separate: the other is inside fields.
  std::optional<char> best;
  std::size_t bestCount = 0;
  for (std::size_t k = 1; k < kCandidates.size(); ++k) {
    if (Consistent(lines, k, true) && lines.front().counts[k] > bestCount) {
      best = kCandidates[k];
      bestCount = lines.front().counts[k];
    }
  }
  if (best) {
    return best;
  }
  // Commas that come and go still read as comma-separated, as before.
  const bool anyComma = std::any_of(lines.begin(), lines.end(),
                                    [](const LineCounts& line) { return line.counts[0] > 0; });
  return anyComma ? std::optional<char>(',') : std::nullopt;
}

std::optional<char> SeparatorLine(std::string_view text, std::size_t& lineLength) {
  constexpr std::string_view kKey = "sep=";
  if (text.size() < kKey.size() + 1 || !caseinsensitive::Equal(text.substr(0, 4), kKey)) {
    return std::nullopt;
  }
  const char named = text[kKey.size()];
  if (named == '"' || named == '\r' || named == '\n') {
    return std::nullopt;
  }
  std::size_t end = kKey.size() + 1;
  if (end < text.size() && text[end] == '\r') {
    ++end;
  }
  if (end < text.size() && text[end] == '\n') {
    ++end;
  }
  if (end == kKey.size() + 1 && end < text.size()) {
    return std::nullopt;  // more on the line: a record that happens to begin so
  }
  lineLength = end;
  return named;
}

bool QuotesFieldsAsCSV(std::string_view text) {
  const std::size_t end = std::min(text.size(), kSampleBytes);
  // Where the sample cuts a quoted field short, what came before decides.
  const bool whole = end == text.size();
  bool needed = false;
  bool fieldStart = true;
  std::size_t i = 0;
  while (i < end) {
    const char c = text[i];
    if (fieldStart && c == ' ') {
      ++i;
      continue;
    }
    if (fieldStart && c == '"') {
      for (++i;; ++i) {
        if (i >= end) {
          return whole ? false : needed;  // never closed
        }
        const char q = text[i];
        if (q == '\t' || q == '\r' || q == '\n') {
          needed = true;
        } else if (q == '"') {
          if (i + 1 == end) {
            return needed;  // it ends the text, or the sample cuts what follows
          }
          const char d = text[i + 1];
          if (d == '"') {
            needed = true;
            ++i;
          } else if (d == '\t' || d == '\r' || d == '\n') {
            break;
          } else {
            return false;  // a quote that neither doubles nor closes
          }
        }
      }
      // The closing quote; what follows it is read as after any field.
      ++i;
      fieldStart = false;
      continue;
    }
    if (c == '"') {
      return false;  // a quote inside an unquoted field: CSV writers quote such a field
    }
    fieldStart = c == '\t' || c == '\r' || c == '\n';
    ++i;
  }
  return needed;
}
