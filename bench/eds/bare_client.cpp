// The floor for importing into Evolution Data Server: the cards of a vCard folder added to the
// built-in address book by libebook alone, in groups of the size given, as bench/eds_import.sh
// compares with quillbrook-import. Usage: bench_eds_bare_client FOLDER GROUP_SIZE
#include <libebook/libebook.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER GROUP_SIZE\n", argv[0]);
    return 2;
  }
  // The group size is parsed as a decimal number, and text that does not parse gives 0.
  const std::size_t groupSize = std::strtoul(argv[2], nullptr, 10);
  std::vector<std::string> cards;
  // Reads only files ending in .vcf, in the order the directory lists them, each whole and as raw
  // bytes.
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    if (entry.path().extension() == ".vcf") {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      cards.push_back(text.str());
    }
  }
  GError* error = nullptr;
  ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
  if (registry == nullptr) {
    std::fprintf(stderr, "%s\n", error->message);
    return 1;
  }
  ESource* source = e_source_registry_ref_builtin_address_book(registry);
  // The cast makes the largest guint32 the time to wait for the address book to connect.
  EClient* client = e_book_client_connect_sync(source, static_cast<guint32>(-1), nullptr, &error);
  if (client == nullptr) {
    std::fprintf(stderr, "%s\n", error->message);
    return 1;
  }
  for (std::size_t first = 0; first < cards.size(); first += groupSize) {
    GSList* contacts = nullptr;
    // Walks the group from its end back to first, so that prepending leaves the list in folder
    // order. The min keeps the last group short when the card count is not a multiple of the group
    // size.
    for (std::size_t i = std::min(cards.size(), first + groupSize); i-- > first;) {
      contacts = g_slist_prepend(contacts, e_contact_new_from_vcard(cards[i].c_str()));
    }
    GSList* added = nullptr;
    if (!e_book_client_add_contacts_sync(E_BOOK_CLIENT(client), contacts,
                                         E_BOOK_OPERATION_FLAG_NONE, &added, nullptr, &error)) {
      std::fprintf(stderr, "%s\n", error->message);
      return 1;
    }
    // The added list holds newly allocated identifier strings, freed with g_free. The contacts
    // list holds the references made by e_contact_new_from_vcard, released with g_object_unref.
    g_slist_free_full(added, g_free);
    g_slist_free_full(contacts, g_object_unref);
  }
  g_object_unref(client);
  g_object_unref(source);
  g_object_unref(registry);
  return 0;
}
