#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class ABRecord;

// Writes records as JSON Lines: each record one array of strings (RFC 8259), one per line. Text
// that is not valid UTF-8 is written with U+FFFD in place of each bad byte, so every line parses.
// Output goes to a file descriptor in blocks of about a megabyte, without stdio in between.
class JsonRecordWriter final {
 public:
  // Writes to `fd`, which stays open and must outlive the writer.
  explicit JsonRecordWriter(int fd);
  ~JsonRecordWriter();
  JsonRecordWriter(const JsonRecordWriter&) = delete;
  JsonRecordWriter& operator=(const JsonRecordWriter&) = delete;

  void Write(const ABRecord& record);
  // Writes what is buffered; false once a write has failed (what follows is then dropped).
  bool Flush();

  // Appends `text` as one JSON string, quotes included.
  static void AppendString(std::string& out, std::string_view text);

 private:
  // Makes room for `bytes` more bytes, writing out the buffer when they don't fit.
  char* Room(std::size_t bytes) {
    if (mCapacity - mSize < bytes) {
      Flush();
    }
    return mBuffer.get() + mSize;
  }

  int mFd;
  std::unique_ptr<char[]> mBuffer;
  std::size_t mCapacity;
  std::size_t mSize = 0;
  bool mFailed = false;
};
