#!/usr/bin/env python3
"""The rules of scripts/check-translations, over small French files: texts whose French is fixed
as written are compared byte for byte and keep their own spacing; every other text needs its
no-break spaces; an untranslated text always fails."""
import os
import runpy
import types
import unittest
import xml.etree.ElementTree as ET

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "check-translations")


def load_check():
    # The script has no .py suffix: run its definitions without its main.
    return types.SimpleNamespace(**runpy.run_path(SCRIPT, run_name="check_translations"))


check = load_check()

NB = "\u00a0"
FIXED = {
    ("Devices", "Added on: %1"): ["Ajouté le : %1"],
    ("Devices", "Delete this device?"): ["Supprimer cet appareil" + NB + "?"],
    ("Devices", "Add %n device(s)"): ["Ajouter %n appareil", "Ajouter %n appareils"],
}


def french_file(messages):
    """A French file of one context: (source, French or None for unfinished, comment)."""
    root = ET.Element("TS", version="2.1", language="fr_FR")
    context = ET.SubElement(root, "context")
    ET.SubElement(context, "name").text = "Devices"
    for source, french, comment in messages:
        message = ET.SubElement(context, "message")
        ET.SubElement(message, "source").text = source
        if comment:
            ET.SubElement(message, "translatorcomment").text = comment
        translation = ET.SubElement(message, "translation")
        if french is None:
            translation.set("type", "unfinished")
        elif isinstance(french, list):
            message.set("numerus", "yes")
            for form in french:
                ET.SubElement(translation, "numerusform").text = form
        else:
            translation.text = french
    return ET.ElementTree(root)


# Every fixed text as listed, so that a case changes one message only.
AS_LISTED = [("Added on: %1", "Ajouté le : %1", None),
             ("Delete this device?", "Supprimer cet appareil" + NB + "?", None),
             ("Add %n device(s)", ["Ajouter %n appareil", "Ajouter %n appareils"], None)]


def with_message(source, french, comment=None):
    kept = [m for m in AS_LISTED if m[0] != source]
    return french_file(kept + [(source, french, comment)])


class CheckTranslationsTest(unittest.TestCase):
    def problems(self, tree):
        return check.check_french(tree, FIXED)[0]

    def test_cases(self):
        cases = [
            # (what, file, number of problems)
            ("fixed texts as listed, ordinary space included", french_file(AS_LISTED), 0),
            ("a fixed text given a no-break space it was not given",
             with_message("Added on: %1", "Ajouté le" + NB + ": %1"), 1),
            ("a fixed text reworded", with_message("Delete this device?",
                                                   "Supprimer l'appareil" + NB + "?"), 1),
            ("a fixed plural form changed",
             with_message("Add %n device(s)", ["Ajouter %n appareil", "Ajouter %n appareil"]), 1),
            ("a listed text the code no longer has", french_file(AS_LISTED[1:]), 1),
            ("our own text with its no-break space",
             with_message("Type: %1", "Type" + NB + ": %1"), 0),
            ("our own text with an ordinary space", with_message("Type: %1", "Type : %1"), 1),
            ("our own text with no space", with_message("Type: %1", "Type: %1"), 1),
            ("our own run of marks spaced before its first mark",
             with_message("!!!" + NB + "OFFLINE" + NB + "!!!",
                          "!!!" + NB + "HORS LIGNE" + NB + "!!!"), 0),
            ("our own text untranslated", with_message("Type: %1", None), 1),
            ("a fixed text untranslated", with_message("Added on: %1", None), 1),
            ("a placeholder lost", with_message("Type: %1", "Type" + NB + ":"), 1),
        ]
        for what, tree, count in cases:
            with self.subTest(what):
                self.assertEqual(len(self.problems(tree)), count, self.problems(tree))

    def test_unreviewed_texts_are_counted(self):
        tree = with_message("Type: %1", "Type" + NB + ": %1", "Unreviewed French: to be read.")
        self.assertEqual(check.check_french(tree, FIXED)[1], 1)


if __name__ == "__main__":
    unittest.main()
