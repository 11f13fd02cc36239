/*
 * Describes one kind of file by display name, semicolon-separated extensions, type code and
 * creator code, and tells from a path's file name whether it is that kind.
 */
#include "import/FileType.h"

#include "base/CaseInsensitive.h"

FileType::FileType(std::string displayName, std::string extensions, std::string typeCode,
                   std::string creatorCode)
    : mDisplayName(std::move(displayName)),
      mExtensions(std::move(extensions)),
      mTypeCode(std::move(typeCode)),
      mCreatorCode(std::move(creatorCode)) {
  // Splits the extension list at semicolons and drops empty pieces, so ".tab;;.txt;" gives .tab
  // and .txt.
  std::string_view rest = mExtensions;
  while (!rest.empty()) {
    const std::size_t semicolon = rest.find(';');
    const std::string_view extension = rest.substr(0, semicolon);
    if (!extension.empty()) {
      mExtensionList.emplace_back(extension);
    }
    rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
  }
}

bool FileType::Matches(const std::filesystem::path& file) const {
  const std::string name = file.filename().string();
  for (const std::string& extension : mExtensionList) {
    // Compares the end of the name without regard to case, so DATA.TXT matches .txt; the leading
    // dot keeps "sitemap" from matching .map.
    if (name.size() >= extension.size() &&
        caseinsensitive::Equal(std::string_view(name).substr(name.size() - extension.size()),
                               extension)) {
      return true;
    }
  }
  return false;
}
