/*
 * Parses version text into five integers, prints them back in a short form, and orders versions by
 * comparing the five fields in turn. The parser splits at the first dot, then at a second dot or
 * at the first stage letter, and reads each piece with ParseLeadingInt. Fields the text does not
 * reach keep their defaults, so "3" gives 3.0 final.
 */
#include "app/LumoVersion.h"

#include "base/Integers.h"

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// The first stage letter at or after `from`: any "b" wins over any "a", which wins over any "d",
// wherever they stand.
std::size_t FindStageLetter(std::string_view text, std::size_t from) {
  // The letters are searched for by kind, not by position. In "2.1a3b" the later 'b' is the one
  // found.
  for (std::string_view letter : {"bB", "aA", "dD"}) {
    const std::size_t position = text.find_first_of(letter, from);
    if (position != kNone) {
      return position;
    }
  }
  return kNone;
}

std::int32_t StageOf(char letter) {
  switch (letter) {
    case 'b':
    case 'B':
      return LumoVersion::kStageBeta;
    case 'a':
    case 'A':
      return LumoVersion::kStageAlpha;
    default:
      return LumoVersion::kStageDevelopment;
  }
}

// A start at or past the end gives an empty piece, so "2." reads its minor number from nothing, as
// 0.
std::string_view Piece(std::string_view text, std::size_t from, std::size_t to = kNone) {
  if (from >= text.size()) {
    return {};
  }
  return text.substr(from, to == kNone ? kNone : to - from);
}

}  // namespace

LumoVersion::LumoVersion(std::int32_t major, std::int32_t minor, std::int32_t bug,
                         std::int32_t stage, std::int32_t nonRelease)
    : mMajorVersion(major),
      mMinorVersion(minor),
      mBugVersion(bug),
      mStageCode(stage),
      mNonReleaseVersion(nonRelease) {}

LumoVersion::LumoVersion(std::string_view text) {
  const std::size_t firstDot = text.find('.');
  if (firstDot == kNone) {
    mMajorVersion = ParseLeadingInt(text);
    return;
  }
  mMajorVersion = ParseLeadingInt(text.substr(0, firstDot));
  std::size_t start = firstDot + 1;

  // "2.1.3b4" has a second dot: minor is "1", bug is "3" up to the 'b', stage is beta, non-release
  // is 4. "2.1b4" has no second dot, so the 'b' ends the minor number.
  std::size_t separator = text.find('.', start);
  const bool secondDot = separator != kNone;
  if (!secondDot) {
    separator = FindStageLetter(text, start);
  }
  if (separator == kNone) {
    mMinorVersion = ParseLeadingInt(Piece(text, start));
    return;
  }
  mMinorVersion = ParseLeadingInt(Piece(text, start, separator));

  if (secondDot) {
    start = separator + 1;
    const std::size_t letter = FindStageLetter(text, start);
    if (letter == kNone) {
      mBugVersion = ParseLeadingInt(Piece(text, start));
      return;
    }
    mBugVersion = ParseLeadingInt(Piece(text, start, letter));
    separator = letter;
  }
  // The separator is a stage letter at this point in both branches. StageOf maps 'd', and anything
  // else, to development.
  mStageCode = StageOf(text[separator]);
  mNonReleaseVersion = ParseLeadingInt(Piece(text, separator + 1));
}

std::string LumoVersion::Text() const {
  std::string text = std::to_string(mMajorVersion) + "." + std::to_string(mMinorVersion);
  // A bug number of 0 is not printed, so 2.1.0 prints as "2.1". A prerelease whose non-release
  // number is 0 also prints without its stage letter.
  if (mBugVersion > 0) {
    text += "." + std::to_string(mBugVersion);
  }
  if (mNonReleaseVersion > 0 && mStageCode != kStageFinal) {
    switch (mStageCode) {
      case kStageDevelopment:
        text += 'd';
        break;
      case kStageAlpha:
        text += 'a';
        break;
      case kStageBeta:
        text += 'b';
        break;
      // A stage code outside 0 to 2, which only the numeric constructor can give, prints its
      // number with no letter.
      default:
        break;
    }
    text += std::to_string(mNonReleaseVersion);
  }
  return text;
}

int LumoVersion::Compare(const LumoVersion* other) const {
  // Any version ranks above a missing one.
  if (other == nullptr) {
    return 1;
  }
  // The stage comes before the non-release number, so 2.1d9 < 2.1a1 < 2.1b1 < 2.1 final, since the
  // codes are 0, 1, 2 and 3.
  const std::int32_t mine[] = {mMajorVersion, mMinorVersion, mBugVersion, mStageCode,
                               mNonReleaseVersion};
  const std::int32_t theirs[] = {other->mMajorVersion, other->mMinorVersion, other->mBugVersion,
                                 other->mStageCode, other->mNonReleaseVersion};
  for (std::size_t i = 0; i < std::size(mine); ++i) {
    if (mine[i] != theirs[i]) {
      return mine[i] > theirs[i] ? 1 : -1;
    }
  }
  return 0;
}

std::string to_string(const LumoVersion& version) {
  return version.Text();
}
