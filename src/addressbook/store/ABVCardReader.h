#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "addressbook/store/ABVCardProperty.h"

// Reads vCard files as far as the store needs them. Strict about structure, so that anything
// it does not understand is recognised as such and left alone.
class ABVCardReader final {
 public:
  using Card = std::vector<ABVCardProperty>;

  ABVCardReader() = delete;

  // Every card of the text with its lines unfolded (CRLF or LF line ends); none when the text is
  // not UTF-8, has a line that is not a content line, content outside BEGIN:VCARD..END:VCARD,
  // a card inside a card, a card left open, or no card at all.
  static std::optional<std::vector<Card>> Cards(std::string_view text);
  // The category names of every card of the text, in first-seen order without repeats; none when
  // the text is not understood.
  static std::optional<std::vector<std::string>> Categories(std::string_view text);
  // One unfolded content line; none when it is malformed.
  static std::optional<ABVCardProperty> ParseLine(std::string_view line);
};

// The content lines of a vCard text one at a time, as views into the text (or into a buffer of
// its own for a folded line), under the rules of ABVCardReader::Cards: for reading what matching
// needs of a card without a string for every part of every line.
class ABVCardLines final {
 public:
  struct Parameter {
    std::string_view Name;
    std::span<const std::string_view> Values;
  };
  // Valid until the next call of Next.
  struct Line {
    std::string_view Group;
    std::string_view Name;
    std::vector<Parameter> Parameters;
    // Still escaped as written.
    std::string_view Value;

    // True when the line has this name, ignoring case.
    bool Is(std::string_view name) const;
  };

  explicit ABVCardLines(std::string_view text);
  ABVCardLines(const ABVCardLines&) = delete;
  ABVCardLines& operator=(const ABVCardLines&) = delete;

  // Moves to the next content line of a card (BEGIN and END are not lines of it); false at the
  // end of the text and at the first thing Cards would refuse.
  bool Next();
  const Line& Current() const { return mLine; }
  // The card the current line belongs to, counted from 0.
  std::size_t CardIndex() const { return mCards - 1; }
  // Once Next has returned false: whether Cards would have read the whole text.
  bool Understood() const { return !mFailed && !mInCard && mCards > 0; }

 private:
  // Reads one unfolded line into mLine; false when it is malformed.
  bool Parse(std::string_view line);
  bool Fail();

  std::string_view mText;
  std::size_t mOffset = 0;
  std::string mFolded;
  // Every parameter value of the current line, in order; the parameters' spans point into it.
  std::vector<std::string_view> mValues;
  std::vector<std::size_t> mValueCounts;
  Line mLine;
  std::size_t mCards = 0;
  bool mInCard = false;
  bool mFailed = false;
};
