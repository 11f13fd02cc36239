#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reads XML handed to it a piece at a time and reports start tags, end tags and text to a
// handler, keeping only the token that a piece cuts: enough for a workbook's sheets, which are
// too large for a document tree. Names come without their namespace prefix; entities and
// character references are replaced; a document type is passed over, its entities never
// expanded.
class XmlStream final {
 public:
  // The attributes of one start tag, their values with entities replaced.
  class Attributes final {
   public:
    // The value of the attribute with this name (without prefix); the empty text when missing.
    std::string_view Get(std::string_view name) const;
    bool Has(std::string_view name) const;

   private:
    friend class XmlStream;
    std::vector<std::pair<std::string_view, std::string>> mList;
    std::size_t mCount = 0;
  };

  class Handler {
   public:
    virtual ~Handler() = default;
    // A self-closing element reports its start, then its end.
    virtual void Start(std::string_view name, const Attributes& attributes) = 0;
    virtual void End(std::string_view name) = 0;
    virtual void Text(std::string_view text) = 0;
  };

  explicit XmlStream(Handler& handler) : mHandler(handler) {}

  // Reads the next piece; false once the text is not well-formed enough to read on.
  bool Feed(std::string_view piece);
  // After the last piece: false when a token was left open.
  bool Finish();
  // Makes the handler's calls stop: the rest of the text is passed over.
  void Stop() { mStopped = true; }
  bool Stopped() const { return mStopped; }

  // Appends text with its entities and character references replaced.
  static void AppendDecoded(std::string_view text, std::string& to);

 private:
  // Reads the complete tokens of text; how much it read.
  std::size_t Parse(std::string_view text);
  // One tag from its '<'; 0 when text ends before it does, npos when it is malformed.
  std::size_t ParseTag(std::string_view text);

  Handler& mHandler;
  std::string mPending;
  std::string mDecoded;
  Attributes mAttributes;
  bool mFailed = false;
  bool mStopped = false;
};
