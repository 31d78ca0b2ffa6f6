#!/usr/bin/env python3
"""Writes the pseudo-language of the application's texts: every message of the French file,
translated as its English source between "⟦" and "⟧" (placeholders kept, every plural form the
same). A screen shown in this language has every text that went through tr() wrapped, so a walk
over its widgets finds the texts that did not.

Usage: pseudo_translations.py app_fr.ts app_xx.ts
"""
import sys
import xml.etree.ElementTree as ET

OPEN, CLOSE = "\u27e6", "\u27e7"


def main(source_path, target_path):
    tree = ET.parse(source_path)
    root = tree.getroot()
    root.set("language", "fr_FR")  # plural rules of the file it is made from
    for message in root.iter("message"):
        source = message.findtext("source") or ""
        wrapped = OPEN + source + CLOSE
        translation = message.find("translation")
        if translation is None:
            translation = ET.SubElement(message, "translation")
        if translation.get("type") not in ("vanished", "obsolete"):
            translation.attrib.clear()  # finished, whatever the French file says
        forms = translation.findall("numerusform")
        if message.get("numerus") == "yes":
            for form in forms:
                translation.remove(form)
            translation.text = None
            for _ in range(2):
                ET.SubElement(translation, "numerusform").text = wrapped
        else:
            translation.text = wrapped
    with open(target_path, "wb") as out:
        out.write(b'<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n')
        tree.write(out, encoding="utf-8", xml_declaration=False)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
