/*
 * Keeps settings as name/value text pairs in first-stored order, with a case-insensitive index,
 * and reads and writes them as an XML file with pugixml. Load reads the whole file within the size
 * limit and parses it. It then raises VersionFound, offers each element with a single child to
 * SettingFound, stores the ones the handler does not take, and raises LoadComplete. Save rebuilds
 * a document from the stored pairs and skips names that cannot be element names. It writes the
 * document through AtomicFile and then raises SaveComplete. The typed accessors all read through
 * Find, and the typed Setting overloads turn their value into text for the string overload.
 */
#include "app/LumoPreferences.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>

#include "base/AtomicFile.h"
#include "base/HomeFolder.h"
#include "base/Integers.h"

namespace {

constexpr const char* kRootName = "Preferences";
constexpr const char* kVersionAttribute = "Version";

// Returns false so that callers can write `return Fail(...)`. The message is kept only when
// `error` is given.
bool Fail(std::string* error, std::string what) {
  if (error != nullptr) {
    *error = std::move(what);
  }
  return false;
}

// Element names that the serialiser can write and a reader can read back; anything else would
// make the whole file unreadable.
bool IsElementName(std::string_view name) {
  // Every byte from 0x80 up is accepted, so UTF-8 names pass without being decoded.
  auto isStart = [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
  };
  auto isPart = [&](unsigned char c) {
    return isStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
  };
  // An empty name is refused, and so is a name such as "1st" or "-x" whose first character may
  // only appear later in a name.
  if (name.empty() || !isStart(static_cast<unsigned char>(name.front()))) {
    return false;
  }
  for (char c : name) {
    if (!isPart(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

bool ReadWhole(const std::filesystem::path& file, std::string& content, std::string* error) {
  std::error_code failure;
  if (!std::filesystem::is_regular_file(file, failure)) {
    return Fail(error, "not a regular file: " + file.string());
  }
  // The size is checked before reading and again after it, because the bytes actually read can
  // differ from the size reported earlier.
  const std::uintmax_t size = std::filesystem::file_size(file, failure);
  if (failure) {
    return Fail(error, "cannot read " + file.string() + ": " + failure.message());
  }
  if (size > LumoPreferences::kMaxFileSize) {
    return Fail(error, "too large to be a preferences file: " + file.string());
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return Fail(error, "cannot open " + file.string());
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) {
    return Fail(error, "cannot read " + file.string());
  }
  content = std::move(bytes).str();
  if (content.size() > LumoPreferences::kMaxFileSize) {
    return Fail(error, "too large to be a preferences file: " + file.string());
  }
  return true;
}

// Collects pugixml's output in memory, so the whole text goes to AtomicFile::Write in one call.
struct StringWriter final : pugi::xml_writer {
  std::string text;
  void write(const void* data, std::size_t size) override {
    text.append(static_cast<const char*>(data), size);
  }
};

}  // namespace

LumoPreferences::LumoPreferences(std::filesystem::path file) : mFile(std::move(file)) {}

std::filesystem::path LumoPreferences::ConfigurationFolder() {
  // A relative or empty $XDG_CONFIG_HOME is passed over in favour of the home folder.
  const char* configured = std::getenv("XDG_CONFIG_HOME");
  if (configured != nullptr && configured[0] == '/') {
    return configured;
  }
  const std::filesystem::path home = HomeFolder::Path();
  // Without a home folder, the result is the relative ".config", resolved against the current
  // working folder.
  return home.empty() ? std::filesystem::path(".config") : home / ".config";
}

bool LumoPreferences::Load(std::string* error) {
  std::error_code failure;
  if (!std::filesystem::exists(mFile, failure)) {
    return Fail(error, "no file " + mFile.string());
  }
  std::string content;
  if (!ReadWhole(mFile, content, error)) {
    return false;
  }
  pugi::xml_document document;
  // White-space text is kept so that a value of spaces reads back as written.
  const pugi::xml_parse_result parsed = document.load_buffer(
      content.data(), content.size(), pugi::parse_default | pugi::parse_ws_pcdata);
  if (!parsed) {
    return Fail(error, mFile.string() + ": " + parsed.description() + " at offset " +
                           std::to_string(parsed.offset));
  }
  // The root element's name is not checked, so the children of any root are read.
  const pugi::xml_node root = document.document_element();
  if (!root) {
    return Fail(error, mFile.string() + ": no root element");
  }

  // A missing attribute reads as the empty text.
  mVersion = root.attribute(kVersionAttribute).value();
  VersionFound(mVersion);
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    // Only an element with exactly one child node is read. For example, <A>x</A> is read, while
    // <A/> and <A>x<b/></A> are skipped.
    const pugi::xml_node inner = child.first_child();
    if (!inner || inner.next_sibling()) {
      continue;
    }
    const std::string_view name = child.name();
    const std::string_view value = inner.value();
    // A handler that returns true keeps the value out of the table.
    if (!SettingFound(name, value)) {
      Setting(name, value);
    }
  }
  LoadComplete();
  return true;
}

bool LumoPreferences::Save(KeyedText* error) {
  const auto fail = [error](KeyedText reason) {
    if (error != nullptr) {
      *error = std::move(reason);
    }
    return false;
  };
  // A preferences object without a path is refused before any document is built.
  if (mFile.empty()) {
    return fail({"PreferencesErrorNoFile", {}, {}});
  }
  pugi::xml_document document;
  pugi::xml_node root = document.append_child(kRootName);
  root.append_attribute(kVersionAttribute).set_value(mVersion.c_str());
  for (const auto& [name, value] : mSettings) {
    // A name that cannot be written is left out of the file but stays in memory.
    if (!IsElementName(name)) {
      continue;
    }
    root.append_child(name.c_str()).append_child(pugi::node_pcdata).set_value(value.c_str());
  }
  StringWriter writer;
  document.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);

  const std::filesystem::path folder = mFile.parent_path();
  std::error_code failure;
  // An empty parent path means the current folder, which is never created.
  if (!folder.empty() && !std::filesystem::is_directory(folder, failure)) {
    std::filesystem::create_directories(folder, failure);
    if (failure) {
      return fail({"FileErrorCreateFolder", {folder.string(), failure.message()}, {}});
    }
  }
  if (KeyedText reason; !AtomicFile::Write(mFile, writer.text, &reason)) {
    return fail(std::move(reason));
  }
  SaveComplete(mFile);
  return true;
}

const std::string* LumoPreferences::Find(std::string_view name) const {
  const auto found = mIndex.find(name);
  // mIndex maps a name in any case to its position in mSettings. The returned pointer is only good
  // until a Setting call adds a name, because the vector may then reallocate.
  return found == mIndex.end() ? nullptr : &mSettings[found->second].second;
}

bool LumoPreferences::HasSetting(std::string_view name) const {
  return Find(name) != nullptr;
}

std::string LumoPreferences::StringSetting(std::string_view name) const {
  const std::string* value = Find(name);
  return value == nullptr ? std::string() : *value;
}

bool LumoPreferences::BooleanSetting(std::string_view name) const {
  const std::string* value = Find(name);
  // "TRUE" reads as true. "yes" or "1" reads as false.
  return value != nullptr && caseinsensitive::Equal(*value, "true");
}

std::vector<std::int32_t> LumoPreferences::BoundsSetting(std::string_view name) const {
  std::vector<std::int32_t> numbers;
  const std::string* value = Find(name);
  if (value == nullptr || value->empty()) {
    return numbers;
  }
  // For example, "10 20  30" splits into "10", "20", "" and "30", which gives 10, 20, 0, 30.
  std::string_view rest = *value;
  while (true) {
    const std::size_t space = rest.find(' ');
    numbers.push_back(ParseLeadingInt(rest.substr(0, space)));
    if (space == std::string_view::npos) {
      return numbers;
    }
    rest.remove_prefix(space + 1);
  }
}

void LumoPreferences::Setting(std::string_view name, std::string_view value) {
  // An existing name matched in any case gets the new value but keeps its first spelling and its
  // position. Setting "width" after "Width" still saves "Width".
  const auto found = mIndex.find(name);
  if (found != mIndex.end()) {
    mSettings[found->second].second = value;
    return;
  }
  // The new index is the vector's size before the push, which is the position the pair takes.
  mIndex.emplace(name, mSettings.size());
  mSettings.emplace_back(name, value);
}

void LumoPreferences::Setting(std::string_view name, bool value) {
  // Writes the text that BooleanSetting reads back as true or false.
  Setting(name, value ? std::string_view("true") : std::string_view("false"));
}

void LumoPreferences::Setting(std::string_view name, const std::vector<std::int32_t>& value) {
  std::string text;
  // Joins with single spaces, the inverse of BoundsSetting: {1, -2, 3} becomes "1 -2 3".
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (i > 0) {
      text += ' ';
    }
    text += std::to_string(value[i]);
  }
  Setting(name, std::string_view(text));
}
