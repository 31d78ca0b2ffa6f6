#pragma once
// "Import my credentials": brings a CSV file, or a KeePass XML export, into the current vault,
// then offers to delete the file (it holds passwords in clear). Below the button, help on
// exporting from other programs and on the columns a hand-made CSV file needs.
//
// The flow of "Choose a CSV file (or XML for KeePass)":
//   1. the file is chosen through the application's file chooser (csv and xml);
//   2. a file larger than kMaxImportFileBytes is refused before it is read; otherwise it is read
//      whole, off the event-loop thread ("Reading the file…" on the overlay), and decoded as
//      strict UTF-8 (any invalid byte refuses it, nothing is imported);
//   3. a path ending in ".xml" (exactly) is a KeePass export, anything else CSV;
//   4. the current vault's import runs under the loading overlay, which follows its progress:
//      "Reading the entries…" (with a percentage for CSV) while a worker parses the file, then
//      "Adding N entries to the vault…"; it answers how many items came in, and only a count
//      above 0 is a success (a file beyond kMaxImportEntries brings nothing: the engine stops
//      reading it there and the synchronisation button says why);
//   5. after a success only: "Delete imported file?"; the file is removed only when the person
//      presses "Delete file"; then "Data imported" and the screen closes.
// The file is never touched otherwise: not after a refusal, a failed read or an import that
// brought nothing.
//
// For a journey (accessible names, as shown):
//   - the page: push button "Choose a CSV file (or XML for KeePass)" (first in the Tab order
//     after the app bar's back button; Space or Enter presses it);
//   - the export help: one push button per program, named "Chrome (Desktop)", "Chrome (Mobile)",
//     "Brave", "Safari (MacOS)", "Firefox", "Edge", "Opera" (Tab order, Space opens), which opens
//     the dialog "How to export my passwords?" with a push button "Link" (copies the address)
//     where the program has one, and "CLOSE" (Escape also closes it);
//   - after a successful import, the dialog with the label "Delete imported file?" and the push
//     buttons "DO NOT DELETE FILE" and "DELETE FILE" (Escape refuses);
//   - the outcome as a toast: "Data imported", "Your CSV file needs to be UTF-8 encoded.",
//     "Cannot import data : …", "This file is too large to be imported: …", or "Nothing was
//     imported: no credentials could be read from this file.".

#include "app/widgets/app_bar_screen.h"

#include <QString>
#include <qcoro/qcorotask.h>

class QPushButton;
class QScrollArea;

namespace trelvane::app {

class ImportCredentialsScreen : public AppBarScreen {
    Q_OBJECT
  public:
    explicit ImportCredentialsScreen(AppContext &app, QWidget *parent = nullptr);

    QPushButton *chooseButton() const { return m_choose; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // Whether an import started by the button is still under way.
    bool isImporting() const { return m_importing; }

  private:
    QCoro::Task<void> importFile();
    QWidget *buildContent();

    QScrollArea *m_scroll = nullptr;
    QPushButton *m_choose = nullptr;
    bool m_importing = false;
};

// A new import screen, for the screens that push it.
Screen *makeImportCredentialsScreen(AppContext &app);

} // namespace trelvane::app
