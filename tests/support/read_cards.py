"""Reads every .vcf card of a folder with vobject and prints what it read.

read_cards.py FOLDER: every value of every card, in file name order, one tab-separated line per
property: name, TYPE values, X-ABLabel of its item group, value (JSON); each card starts with a
line CARD and its file name (JSON).
read_cards.py --summary FOLDER: one JSON object per card (name, organisation, phones, e-mail,
addresses, birthday, note, categories), sorted by the formatted name.
Exits non-zero when a card cannot be read or written back."""

import json
import os
import sys

import vobject


def structured(child):
    value = child.value
    if child.name == "N":
        return [value.family, value.given, value.additional, value.prefix, value.suffix]
    if child.name == "ADR":
        return [value.box, value.extended, value.street, value.city, value.region, value.code,
                value.country]
    return value


def card_names(folder):
    return [name for name in sorted(os.listdir(folder)) if name.endswith(".vcf")]


def print_properties(folder):
    for name in card_names(folder):
        with open(os.path.join(folder, name), encoding="utf-8", newline="") as file:
            card = vobject.readOne(file.read())
        card.serialize()
        labels = {child.group: child.value for child in card.getChildren()
                  if child.name == "X-ABLABEL" and child.group}
        print("CARD", json.dumps(name), sep="\t")
        for child in card.getChildren():
            if child.name == "X-ABLABEL":
                continue
            types = child.params.get("TYPE", [])
            label = labels.get(child.group, "") if child.group else ""
            print(child.name, ",".join(types), label,
                  json.dumps(structured(child), ensure_ascii=False), sep="\t")


def label(card, prop):
    group = getattr(prop, "group", None)
    if group:
        for other in card.getChildren():
            if other.group == group and other.name == "X-ABLABEL":
                return other.value
    types = [t for t in prop.params.get("TYPE", []) if t not in ("INTERNET", "VOICE")]
    return ",".join(types)


def values(card, name):
    return [c for c in card.getChildren() if c.name == name]


def first(card, name, default):
    found = values(card, name)
    return found[0].value if found else default


def summary(card):
    n = card.n.value
    adrs = []
    for a in values(card, "ADR"):
        v = a.value
        adrs.append([v.street, v.city, v.region, v.code, v.country, label(card, a)])
    return {
        "fn": card.fn.value,
        "n": [n.family, n.given],
        "org": first(card, "ORG", []),
        "tel": [[t.value, label(card, t)] for t in values(card, "TEL")],
        "email": [[e.value, label(card, e)] for e in values(card, "EMAIL")],
        "adr": adrs,
        "bday": first(card, "BDAY", ""),
        "note": first(card, "NOTE", ""),
        "categories": first(card, "CATEGORIES", []),
        "showas": first(card, "X-ABSHOWAS", ""),
    }


def print_summaries(folder):
    cards = []
    for name in card_names(folder):
        with open(os.path.join(folder, name), encoding="utf-8") as file:
            parsed = list(vobject.readComponents(file.read()))
        assert len(parsed) == 1, name
        cards.append(summary(parsed[0]))
    for card in sorted(cards, key=lambda c: c["fn"]):
        print(json.dumps(card, ensure_ascii=False, sort_keys=True))


if __name__ == "__main__":
    if sys.argv[1] == "--summary":
        print_summaries(sys.argv[2])
    else:
        print_properties(sys.argv[1])
