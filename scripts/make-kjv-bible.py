#!/usr/bin/env python3
"""Makes the built-in Bible: the King James Version from Debian's sword-text-kjv module.

Exports the module with mod2imp (libsword-utils), strips markup and the paragraph mark, maps the
SWORD book names to the three-letter codes, writes the Bible export JSON and encrypts it with the
program's built-in key (the bible_encrypt tool).

    make-kjv-bible.py --encryptor BUILD/bible_encrypt --out DIR/full-bible-export.enc [--json OUT.json]
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

MODULE = "engKJV2006eb"

BOOKS = {
    "Genesis": "GEN", "Exodus": "EXO", "Leviticus": "LEV", "Numbers": "NUM", "Deuteronomy": "DEU",
    "Joshua": "JOS", "Judges": "JDG", "Ruth": "RUT", "I Samuel": "1SA", "II Samuel": "2SA",
    "I Kings": "1KI", "II Kings": "2KI", "I Chronicles": "1CH", "II Chronicles": "2CH", "Ezra": "EZR",
    "Nehemiah": "NEH", "Esther": "EST", "Job": "JOB", "Psalms": "PSA", "Proverbs": "PRO",
    "Ecclesiastes": "ECC", "Song of Solomon": "SNG", "Isaiah": "ISA", "Jeremiah": "JER",
    "Lamentations": "LAM", "Ezekiel": "EZK", "Daniel": "DAN", "Hosea": "HOS", "Joel": "JOE",
    "Amos": "AMO", "Obadiah": "OBA", "Jonah": "JON", "Micah": "MIC", "Nahum": "NAM",
    "Habakkuk": "HAB", "Zephaniah": "ZEP", "Haggai": "HAG", "Zechariah": "ZEC", "Malachi": "MAL",
    "Matthew": "MAT", "Mark": "MRK", "Luke": "LUK", "John": "JHN", "Acts": "ACT", "Romans": "ROM",
    "I Corinthians": "1CO", "II Corinthians": "2CO", "Galatians": "GAL", "Ephesians": "EPH",
    "Philippians": "PHP", "Colossians": "COL", "I Thessalonians": "1TH", "II Thessalonians": "2TH",
    "I Timothy": "1TI", "II Timothy": "2TI", "Titus": "TIT", "Philemon": "PHM", "Hebrews": "HEB",
    "James": "JAM", "I Peter": "1PE", "II Peter": "2PE", "I John": "1JN", "II John": "2JN",
    "III John": "3JN", "Jude": "JUD", "Revelation of John": "REV",
}

ENTRY = re.compile(r"^\$\$\$(.+) (\d+):(\d+)$")
TAG = re.compile(r"<[^>]*>")


def export_verses(imp_text):
    verses = []
    current = None
    lines = []

    def flush():
        if current is None:
            return
        text = TAG.sub("", " ".join(lines)).replace("\u00b6", " ")
        text = " ".join(text.split())
        if text:
            verses.append({"bibleId": "KJV", "bookName": current[0], "chapter": current[1],
                           "verse": current[2], "text": text})

    for line in imp_text.splitlines():
        if line.startswith("$$$"):
            flush()
            current, lines = None, []
            m = ENTRY.match(line)
            if m and int(m.group(2)) > 0 and int(m.group(3)) > 0:
                book = m.group(1)
                if book not in BOOKS:
                    sys.exit(f"unknown book name in the module: {book}")
                current = (BOOKS[book], int(m.group(2)), int(m.group(3)))
        elif current is not None:
            lines.append(line)
    flush()
    return verses


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--encryptor", required=True, help="the bible_encrypt program")
    parser.add_argument("--out", required=True, help="the encrypted export to write")
    parser.add_argument("--json", help="also keep the plain export here")
    args = parser.parse_args()

    imp = subprocess.run(["mod2imp", MODULE, "-s"], check=True, capture_output=True).stdout
    verses = export_verses(imp.decode("utf-8"))
    if len(verses) != 31102:
        sys.exit(f"expected 31102 verses from {MODULE}, got {len(verses)}")
    export = {
        "versions": [{
            "_id": "kjv",
            "abbreviation": "KJV",
            "name": "King James Version",
            "language": "English",
            "copyright": {"text": "Public domain", "link": ""},
        }],
        "versionCount": 1,
        "verseCount": len(verses),
        "verses": verses,
    }
    text = json.dumps(export, ensure_ascii=False, separators=(",", ":"))

    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            f.write(text)
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".json", delete=False) as f:
        f.write(text)
        plain = f.name
    try:
        subprocess.run([args.encryptor, plain, args.out], check=True)
    finally:
        os.unlink(plain)


if __name__ == "__main__":
    main()
