"""Reads Evolution Data Server's address books through its own library, for the tests.
  eds_books.py dump NAME FOLDER   writes each card of the address book as FOLDER/UID.vcf
  eds_books.py uids NAME          prints the UIDs of its cards, one a line
  eds_books.py clear NAME         removes every card
NAME is an address book's display name; an empty one is the built-in address book."""

import os
import sys

import gi

gi.require_version("EDataServer", "1.2")
gi.require_version("EBook", "1.2")
gi.require_version("EBookContacts", "1.2")
from gi.repository import EBook, EBookContacts, EDataServer  # noqa: E402


def connect(name):
    registry = EDataServer.SourceRegistry.new_sync(None)
    if name == "":
        source = registry.ref_builtin_address_book()
    else:
        sources = [s for s in registry.list_sources(EDataServer.SOURCE_EXTENSION_ADDRESS_BOOK)
                   if s.get_display_name() == name]
        if not sources:
            sys.exit("no address book " + name)
        source = sources[0]
    return EBook.BookClient.connect_sync(source, 0xFFFFFFFF, None)


def main(command, name, *rest):
    client = connect(name)
    query = EBookContacts.BookQuery.any_field_contains("").to_string()
    if command == "dump":
        ok, contacts = client.get_contacts_sync(query, None)
        for contact in contacts:
            text = contact.to_string(getattr(EBookContacts.VCardFormat, "30"))
            path = os.path.join(rest[0], contact.get_property("id") + ".vcf")
            with open(path, "w", encoding="utf-8", newline="") as file:
                file.write(text)
    elif command == "uids":
        ok, uids = client.get_contacts_uids_sync(query, None)
        for uid in sorted(uids):
            print(uid)
    elif command == "clear":
        ok, uids = client.get_contacts_uids_sync(query, None)
        if uids:
            client.remove_contacts_sync(uids, 0, None)


if __name__ == "__main__":
    main(*sys.argv[1:])
