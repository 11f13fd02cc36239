#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/KeyedText.h"

// Where an import's contacts go, as `--store` and the window's preference name it: a vCard
// folder, one vCard file, a CardDAV server, or the GNOME address book.
struct ABStoreTarget {
  enum class Kind { Folder, File, CardDav, Gnome };

  Kind kind = Kind::Folder;
  // The folder or the file (Folder, File).
  std::filesystem::path path;
  // The address as given, "http://..." or "https://..." (CardDav).
  std::string address;
  // The user name for the server; empty to take it from the address or ~/.netrc (CardDav).
  std::string user;
  // The address book picked by display name or last path segment; empty to choose (CardDav).
  std::string addressBook;
  // The address book after "eds:"; empty for the default one (Gnome).
  std::string source;

  // The default: the vCard folder under $XDG_DATA_HOME.
  static ABStoreTarget DefaultFolder();
  static ABStoreTarget Folder(std::filesystem::path folder);
  static ABStoreTarget File(std::filesystem::path file);
  static ABStoreTarget CardDav(std::string address, std::string user = {});

  // Reads a `--store` value: an http:// or https:// address, "eds:" or "eds:NAME", a path ending
  // in ".vcf" (any case) for one file, any other path for a folder. None, with `error` set, for
  // an empty value or an address without a host.
  static std::optional<ABStoreTarget> Parse(std::string_view text, KeyedText& error);
  // Parse with the reason in English.
  static std::optional<ABStoreTarget> Parse(std::string_view text, std::string& error);
  // The `--store` value that Parse reads back to this target (without user or address book).
  std::string Text() const;
  // Where the contacts went, for the user: the folder, the file or the address.
  std::string Place() const;

  bool operator==(const ABStoreTarget&) const = default;
};
