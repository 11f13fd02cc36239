#!/usr/bin/env python3
"""Checks the Dutch and French texts against the glossary and French typography.

Usage: check_language.py SOURCE_FOLDER
Prints each fault on a line of its own and exits 1 when there is one.
"""
import html
import re
import sys
from pathlib import Path

ROOT = Path(sys.argv[1])
LANGUAGES = ("nl", "fr")


def strings(language):
    values = {}
    for line in (ROOT / f"resources/strings/{language}.strings").read_text("utf-8").splitlines():
        match = re.match(r"^(\w+) = (.*)$", line)
        if match:
            values[match.group(1)] = match.group(2)
    return values


def html_text(path):
    text = path.read_text("utf-8")
    text = re.sub(r"<(script|style)\b.*?</\1>", " ", text, flags=re.S)
    return html.unescape(re.sub(r"<[^>]*>", "", text))


def texts(language):
    """Every text of a language, as (place, text)."""
    for key, value in strings(language).items():
        yield f"{language}.strings {key}", value
    yield f"help-{language}.html", html_text(ROOT / f"site/help-{language}.html")
    yield f"credits/{language}.txt", (ROOT / f"resources/credits/{language}.txt").read_text("utf-8")
    desktop = (ROOT / "desktop/org.quillbrook.Quillbrook.desktop").read_text("utf-8")
    for line in desktop.splitlines():
        # Keywords are a list with ";" between its words.
        if f"[{language}]=" in line and not line.startswith("Keywords"):
            yield "desktop file", line.split("=", 1)[1]
    metainfo = (ROOT / "desktop/org.quillbrook.Quillbrook.metainfo.xml.in").read_text("utf-8")
    for match in re.finditer(rf'<(\w+) xml:lang="{language}">(.*?)</\1>', metainfo, re.S):
        yield "metainfo", html.unescape(re.sub(r"<[^>]*>", "", match.group(2)))
    for page in sorted((ROOT / "desktop").glob(f"*.{language}.1")):
        yield page.name, page.read_text("utf-8")


def glossary():
    """(English, {language: (term, [avoided])}, checked, excepted keys) per line."""
    entries = []
    for line in (ROOT / "resources/strings/glossary").read_text("utf-8").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        checked = not line.startswith("~")
        parts = [part.strip() for part in line.lstrip("~").split(" — ")]
        terms = {}
        for language, part in zip(LANGUAGES, parts[1:3]):
            avoided = []
            match = re.search(r"\[≠ ([^\]]*)\]", part)
            if match:
                avoided = [word.strip() for word in match.group(1).split(",")]
                part = part[: match.start()].strip()
            terms[language] = (part, avoided)
        excepted = set()
        if len(parts) > 4 and parts[4].startswith("except "):
            excepted = {key.strip() for key in parts[4][7:].split(",")[:1]}
        entries.append((parts[0], terms, checked, excepted))
    return entries


def has_word(text, word, prefix=False):
    end = r"" if prefix else r"(?!\w)"
    return re.search(rf"(?<!\w){re.escape(word)}{end}", text, re.I) is not None


def main():
    faults = []
    english = strings("en")
    entries = glossary()
    for language in LANGUAGES:
        translated = strings(language)
        for english_term, terms, checked, excepted in entries:
            term, avoided = terms[language]
            for place, text in texts(language):
                for word in avoided:
                    if has_word(text, word):
                        faults.append(f"{place}: “{word}” where the glossary says “{term or english_term}”")
            if not checked or not term:
                continue
            for key, value in english.items():
                if key in excepted or key not in translated:
                    continue
                if has_word(value, english_term, prefix=True):
                    if not has_word(translated[key], term, prefix=True):
                        faults.append(f"{language}.strings {key}: “{english_term}” is not “{term}”: {translated[key]}")
    # French puts a no-break space before a colon and a narrow one before ; ? ! and inside « ».
    for place, text in texts("fr"):
        if place.endswith(".1"):
            continue
        for match in re.finditer(r"\S?[ \t\n][:;?!»]|«[ \t\n]|\w[;?!»]|«\w|\w:(?!//|\d)", text):
            faults.append(f"{place}: French spacing around “{match.group(0).strip()}”")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
