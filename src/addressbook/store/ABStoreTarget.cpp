#include "addressbook/store/ABStoreTarget.h"

#include <cstdlib>
#include <utility>

#include "base/CaseInsensitive.h"
#include "base/HomeFolder.h"

namespace {

// Compares the prefix without regard to case; the result is false when the text is shorter than
// the prefix.
bool StartsWithFolded(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         caseinsensitive::Equal(text.substr(0, prefix.size()), prefix);
}

bool EndsWithFolded(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         caseinsensitive::Equal(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

ABStoreTarget ABStoreTarget::DefaultFolder() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
  // The XDG rules ignore a relative XDG_DATA_HOME.
  if (dataHome != nullptr && dataHome[0] == '/') {
    base = dataHome;
  } else {
    // Without any home folder the path stays relative, like the preferences folder.
    base = HomeFolder::Path() / ".local" / "share";
  }
  return Folder(base / "quillbrook" / "contacts");
}

ABStoreTarget ABStoreTarget::Folder(std::filesystem::path folder) {
  ABStoreTarget target;
  target.kind = Kind::Folder;
  target.path = std::move(folder);
  return target;
}

ABStoreTarget ABStoreTarget::File(std::filesystem::path file) {
  ABStoreTarget target;
  target.kind = Kind::File;
  target.path = std::move(file);
  return target;
}

ABStoreTarget ABStoreTarget::CardDav(std::string address, std::string user) {
  ABStoreTarget target;
  target.kind = Kind::CardDav;
  target.address = std::move(address);
  target.user = std::move(user);
  return target;
}

std::optional<ABStoreTarget> ABStoreTarget::Parse(std::string_view text, std::string& error) {
  KeyedText reason;
  std::optional<ABStoreTarget> target = Parse(text, reason);
  error = reason.English();
  return target;
}

std::optional<ABStoreTarget> ABStoreTarget::Parse(std::string_view text, KeyedText& error) {
  // Cleared first, so a successful parse leaves the error empty.
  error.clear();
  if (text.empty()) {
    error = {"StoreTargetEmpty", {}, {}};
    return std::nullopt;
  }
  for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (!StartsWithFolded(text, scheme)) {
      continue;
    }
    const std::string_view rest = text.substr(scheme.size());
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    const std::size_t at = authority.rfind('@');
    const std::string_view host =
        at == std::string_view::npos ? authority : authority.substr(at + 1);
    if (host.empty() || host.front() == ':') {
      error = {"StoreTargetNoServer", {std::string(text)}, {}};
      return std::nullopt;
    }
    // A password in the address would show in process lists, shell histories and messages.
    if (at != std::string_view::npos &&
        authority.substr(0, at).find(':') != std::string_view::npos) {
      error = {"StoreTargetPassword", {}, {}};
      return std::nullopt;
    }
    // The address is kept as written, user part included; the user field stays empty.
    return CardDav(std::string(text));
  }
  if (StartsWithFolded(text, "eds:")) {
    ABStoreTarget target;
    target.kind = Kind::Gnome;
    // "EDS:work" gives the source "work"; a bare "eds:" gives an empty source, the default address
    // book.
    target.source = std::string(text.substr(4));
    return target;
  }
  // "Cards.VCF" is a file, since the suffix ignores case.
  if (EndsWithFolded(text, ".vcf")) {
    return File(std::filesystem::path(text));
  }
  return Folder(std::filesystem::path(text));
}

std::string ABStoreTarget::Text() const {
  switch (kind) {
    case Kind::Folder:
    case Kind::File:
      return path.string();
    case Kind::CardDav:
      // Only the address is written, so the user and the address book are lost on a round trip.
      return address;
    case Kind::Gnome:
      return "eds:" + source;
  }
  return {};
}

std::string ABStoreTarget::Place() const {
  // With source "work" this gives "GNOME Contacts (work)"; with an empty source, "GNOME Contacts".
  if (kind == Kind::Gnome) {
    return source.empty() ? std::string("GNOME Contacts") : "GNOME Contacts (" + source + ")";
  }
  return Text();
}
