/*
 * Builds the import page and carries one import from the choice of a file to the offer to delete
 * it. importFile is the whole path: it reads the file on a worker, hands the text to the current
 * vault's controller, shows progress on the overlay and tells the outcome. It is a coroutine that
 * can outlast its page, so it checks a guarded pointer before it uses the page again, and the
 * helpers take what they need as arguments. The flag m_importing keeps the button from starting a
 * second run.
 */
#include "app/features/import/import_credentials_screen.h"

#include "app/dialogs/shared_dialog.h"
#include "app/errors/trelvane_core_exception_translations.h"
#include "app/features/import/export_help.h"
#include "app/features/import/password_managers.h"
#include "app/shell/app_context.h"
#include "app/shell/detached.h"
#include "app/shell/file_chooser.h"
#include "app/shell/layer_host.h"
#include "app/shell/loading_overlay.h"
#include "app/shell/navigator.h"
#include "app/shell/run_with_loading.h"
#include "app/shell/trelvane_notifications.h"
#include "app/theme/trelvane_theme.h"
#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "features/csv/import_limits.h"
#include "features/csv/import_progress.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "trelvane_core.h"
#include "utils/core_context.h"
#include "utils/huge_pages.h"
#include "utils/worker.h"

#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <optional>

namespace trelvane::app {

namespace import_screen_parts {

// Whether the file at `path` is read as a KeePass XML export. Only this exact ending is KeePass:
// ".XML" is read as CSV.
bool isKeepassXmlPath(const QString &path) {
    // Both readUtf8File and importFile ask here, so the form of the text and the flag given to the
    // controller agree.
    return path.endsWith(QStringLiteral(".xml"));
}

// The whole file, UTF-8, or nothing when it cannot be read or holds a byte sequence that is not
// UTF-8 (never replaced: a wrongly decoded password would be imported silently). A KeePass export
// stays in its bytes, which its parser reads as they are; a CSV file is decoded.
// Raises ImportTooLargeException for a file beyond the bound, before reading it when its size
// says so, otherwise (a file without a size, or one that grew) as soon as the bound is passed.
QCoro::Task<std::optional<ImportText>> readUtf8File(QString path) {
    // The function owns its path and shares nothing with the coroutine, since it runs on another
    // thread.
    auto read = [path = std::move(path)]() -> std::optional<ImportText> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        const auto tooLarge = [] {
            return ImportTooLargeException(
                QStringLiteral("The file is larger than %1 bytes").arg(kMaxImportFileBytes));
        };
        // The test is strict, so a file of exactly the bound is still read. Being ahead of the
        // allocation, it also keeps a huge file from claiming memory.
        if (file.size() > kMaxImportFileBytes) {
            throw tooLarge();
        }
        // Read in place: the size the file gives, then whatever a file without a size (or one
        // that grew) still holds, a block at a time.
        QByteArray bytes(file.size(), Qt::Uninitialized);
        adviseHugePages(bytes.data(), static_cast<std::size_t>(bytes.size()));
        qint64 filled = 0;
        for (;;) {
            // A full buffer is not yet proof of the end. For a file of 100 bytes the first read
            // fills all 100, the buffer grows by 65536 to 65636, the next read gives 0, and the
            // result is cut back to 100. A size of 0 grows the buffer before the first read.
            // Without this the read would ask for 0 bytes and the loop would end early.
            if (filled == bytes.size()) {
                bytes.resize(filled + (qint64(1) << 16));
            }
            const qint64 got = file.read(bytes.data() + filled, bytes.size() - filled);
            // Zero is the end of the file and a negative number an error. Both leave the loop, and
            // the file's error state tells them apart below, so a half-read file is not passed on.
            if (got <= 0) {
                break;
            }
            filled += got;
            // Tested after each block, so a file that keeps growing is stopped soon after it
            // passes the bound.
            if (filled > kMaxImportFileBytes) {
                throw tooLarge();
            }
        }
        bytes.truncate(filled);
        if (file.error() != QFileDevice::NoError) {
            return std::nullopt;
        }
        if (isKeepassXmlPath(path)) {
            // Checked without converting, so the bytes can be moved on with no second copy in
            // another encoding.
            if (!bytes.isValidUtf8()) {
                return std::nullopt;
            }
            return ImportText::fromUtf8(std::move(bytes));
        }
        QStringDecoder decoder(QStringConverter::Utf8);
        // The decoder hands back a conversion that runs when the QString is made, so hasError has
        // a meaning only after this line.
        QString text = decoder(bytes);
        if (decoder.hasError()) {
            return std::nullopt;
        }
        return ImportText(std::move(text));
    };
    // Reading and decoding stay off the interface's thread; an exception thrown there reaches the
    // caller through this wait.
    co_return co_await runOnWorker(std::move(read));
}

// What the overlay says while the vault's import runs.
QString progressText(const ImportProgress &progress) {
    // The waiting stage gives the empty text, which importFile takes as nothing to say yet.
    // Parsing shows a number only above 0, so the overlay does not open on a bare 0 %.
    switch (progress.stage()) {
    case ImportProgress::Stage::waiting:
        break;
    case ImportProgress::Stage::parsing:
        return progress.percent() > 0 ? ImportCredentialsScreen::tr("Reading the entries… %1 %")
                                            .arg(progress.percent())
                                      : ImportCredentialsScreen::tr("Reading the entries…");
    case ImportProgress::Stage::adding:
        // The count fills %Ln and also selects the plural form; tr takes it as an int.
        return ImportCredentialsScreen::tr("Adding %Ln entries to the vault…", nullptr,
                                           static_cast<int>(progress.entries()));
    }
    return {};
}

// The current vault's import: how many items came in. The controller is held for the call only.
QCoro::Task<int> importIntoVault(CoreContext &core, CurrentVault vault, ImportText text,
                                 bool isKeepassXml, std::shared_ptr<ImportProgress> progress) {
    TrelvaneCore &engine = TrelvaneCore::instance(core);
    // The vault is a copy made when the import was started, so switching vaults meanwhile does not
    // redirect it. Both kinds of controller get the same text, flag and progress.
    if (vault.isPro) {
        auto controller = engine.redEvora(vault.index);
        co_return co_await controller->importDataFromCSVOrKeepassXml(std::move(text), isKeepassXml,
                                                                     std::move(progress));
    }
    auto controller = engine.personalVault(vault.index);
    co_return co_await controller->importDataFromCSVOrKeepassXml(std::move(text), isKeepassXml,
                                                                 std::move(progress));
}

QCoro::Task<void> report(CoreContext &core, std::exception_ptr failure) {
    // Without a registered reporter this ends quietly, so callers still have to tell the person
    // about the failure themselves.
    if (auto reporter = core.registry().tryGet<ErrorReporter>()) {
        co_await reporter->reportException(traceHere(), std::move(failure));
    }
}

// "Delete imported file?": true only for "Delete file".
QCoro::Task<bool> askToDeleteFile(AppContext &app, QWidget *owner) {
    auto *dialog = new SharedDialog(QString());
    dialog->setObjectName(QStringLiteral("deleteImportedFileDialog"));
    const QString question = ImportCredentialsScreen::tr("Delete imported file?");
    // The dialog has an empty title and shows its question as a paragraph, so the accessible name
    // is set separately.
    dialog->setAccessibleName(question);
    dialog->addParagraph(question);
    dialog->addButton(ImportCredentialsScreen::tr("Do not delete file"), false,
                      QStringLiteral("keepImportedFile"));
    dialog->addButton(ImportCredentialsScreen::tr("Delete file"), true,
                      QStringLiteral("deleteImportedFile"), buttonVariant::danger);
    const QVariant answer = co_await app.layers().open(dialog, owner);
    // An answer without a value counts as a no, so the file goes only after an explicit yes.
    co_return answer.isValid() && answer.toBool();
}

QLabel *textLabel(const QString &text, QWidget *parent, const QString &objectName = QString()) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!objectName.isEmpty()) {
        label->setObjectName(objectName);
    }
    return label;
}

QLabel *heading(const QString &text, QWidget *parent, const QString &objectName) {
    QLabel *label = textLabel(text, parent, objectName);
    label->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 18px;"));
    return label;
}

QFrame *divider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("color: #DDDDDD; background: #DDDDDD;"));
    return line;
}

} // namespace import_screen_parts

using namespace import_screen_parts;

ImportCredentialsScreen::ImportCredentialsScreen(AppContext &app, QWidget *parent)
    : AppBarScreen(app, tr("Import my credentials"), parent) {
    setObjectName(QStringLiteral("importCredentialsScreen"));
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("importScroll"));
    // The content takes the viewport's width, so the labels wrap; there is no horizontal bar to
    // reach anything wider.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(buildContent());
    body()->addWidget(m_scroll, 1);
}

// Returns a widget without a parent, which the scroll area takes over in the constructor. The
// sections are added from top to bottom, so the order of the calls is the order on the page.
QWidget *ImportCredentialsScreen::buildContent() {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("importContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);

    // 1-2. What can be imported, and the button that starts it.
    column->addWidget(textLabel(tr("Trelvane can import CSV files generated by most password "
                                   "managers as well as XML files exported by KeePass."),
                                content, QStringLiteral("importIntroduction")));
    column->addSpacing(24);
    m_choose = new QPushButton(tr("Choose a CSV file (or XML for KeePass)"), content);
    m_choose->setObjectName(QStringLiteral("chooseImportFileButton"));
    m_choose->setAutoDefault(false);
    m_choose->setStyleSheet(QStringLiteral("padding: 12px;"));
    connect(m_choose, &QPushButton::clicked, this, [this] {
        // A press during a running import is ignored. The flag is set before importFile first
        // waits, so even a quick second press finds it.
        if (!m_importing) {
            runDetached(this->app().core(), importFile());
        }
    });
    column->addWidget(m_choose, 0, Qt::AlignLeft);

    // 3-4. How other programs export, one card per program.
    column->addSpacing(24);
    column->addWidget(divider(content));
    column->addWidget(heading(tr("How to export my credentials in CSV format?"), content,
                              QStringLiteral("exportHeading")));
    column->addSpacing(24);
    column->addWidget(
        textLabel(tr("Here are the procedures for exporting your identifiers for a few standard "
                     "browsers."),
                  content, QStringLiteral("exportText")));
    column->addSpacing(24);
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    int cell = 0;
    for (const auto &[manager, data] : getPasswordManagersMap()) {
        auto *card = new PasswordManagerCard(manager, data, content);
        // The click comes long after the loop, when the loop's own names are gone, so the lambda
        // gets a copy of the key.
        const PasswordManager chosen = manager;
        connect(card, &QPushButton::clicked, this, [this, chosen] {
            // The table in the language shown now.
            const PasswordManagerData steps = getPasswordManagersMap().at(chosen);
            runDetached(this->app().core(),
                        showExportPasswordFromAnotherManagerDialog(this, steps));
        });
        // Two cards to a row: cell 0 goes to row 0, column 0, and cell 3 to row 1, column 1.
        grid->addWidget(card, cell / 2, cell % 2);
        ++cell;
    }
    // Equal stretches keep both columns the same width whatever the length of the names.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    // 5-6. The columns a hand-made file must have.
    column->addSpacing(24);
    column->addWidget(divider(content));
    column->addWidget(
        heading(tr("The import does not work?"), content, QStringLiteral("columnsHeading")));
    column->addSpacing(24);
    column->addWidget(textLabel(tr("If the import does not work, manually modify your CSV file "
                                   "using the following column names (in any order):"),
                                content, QStringLiteral("columnsText")));
    column->addSpacing(12);
    // Just the word in brackets is translated. The column names below stay as they are in every
    // language, because they have to be typed that way in the file.
    const QString optional = QStringLiteral(" (") + tr("optional") + QStringLiteral(")");
    struct ColumnLine {
        QString text;
        QString hint;
    };
    const QList<ColumnLine> columns = {
        {QStringLiteral("url"), QString()},
        {QStringLiteral("username"), QString()},
        {QStringLiteral("password"), QString()},
        {QStringLiteral("name") + optional, QString()},
        {QStringLiteral("note") + optional, QString()},
        {QStringLiteral("folder") + optional,
         tr("For instance ADMINISTRATIVE/sub-folder/sub-sub-folder")},
    };
    for (const ColumnLine &line : columns) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(
            textLabel(QStringLiteral("- ") + line.text, content, QStringLiteral("importColumn")));
        // Folder is the one entry with a hint, which takes the rest of the row; the others get a
        // stretch there and stay at the left.
        if (!line.hint.isEmpty()) {
            QLabel *hint = textLabel(line.hint, content, QStringLiteral("folderHint"));
            hint->setStyleSheet(QStringLiteral("font-style: italic;"));
            row->addWidget(hint, 1);
        } else {
            row->addStretch(1);
        }
        column->addLayout(row);
    }

    // 7. Excel, then KeePass.
    column->addSpacing(24);
    column->addWidget(textLabel(tr("Beware, if you use Excel to modify your file, in order to get "
                                   "a valid CSV, you need to foloow those steps:"),
                                content, QStringLiteral("excelWarning")));
    column->addWidget(textLabel(QStringLiteral("- ") + tr("File > Save as"), content,
                                QStringLiteral("excelStep")));
    column->addWidget(
        textLabel(QStringLiteral("- ") +
                      tr("In the \"File format\" menu, select \"CSV UTF-8 (comma separated) "
                         "(.csv)\""),
                  content, QStringLiteral("excelStep")));
    column->addSpacing(24);
    column->addWidget(textLabel(tr("KeePass: in order to recover your vault's tree structure, use "
                                   "only the XML format."),
                                content, QStringLiteral("keepassNote")));
    column->addSpacing(128);
    // Takes the spare height of a tall window, so the sections above are not spread apart.
    column->addStretch(1);
    return content;
}

// Runs from the button's press to the closing of the page. Each early return leaves the page open,
// with the reason shown where there is something to say, and the imported file is touched at the
// very end only.
QCoro::Task<void> ImportCredentialsScreen::importFile() {
    QPointer<ImportCredentialsScreen> self = this;
    // Taken while the page surely exists: the steps after a wait use app and core, not this.
    AppContext &app = this->app();
    CoreContext &core = app.core();
    m_importing = true;
    // Whatever the way out, a later press may start again.
    struct Done {
        QPointer<ImportCredentialsScreen> screen;
        // Runs on each co_return and on an exception alike. The page may be gone by then, in which
        // case there is no flag left to clear.
        ~Done() {
            if (screen) {
                screen->m_importing = false;
            }
        }
    } done{self};

    FileRequest request;
    request.title = tr("Choose a CSV file (or XML for KeePass)");
    request.nameFilters = {QStringLiteral("CSV, XML (*.csv *.xml)")};
    auto choosing = app.files().openFile(std::move(request));
    const auto chosen = co_await runWithLoading(std::move(choosing));
    // Three outcomes: a chooser that failed is announced, one that ended without a path returns
    // silently, and a path goes on.
    if (chosen.isFailure()) {
        TrelvaneNotifications::error(tr("No file selected"));
        co_return;
    }
    if (!chosen.value() || chosen.value()->isEmpty()) {
        co_return;
    }
    const QString path = *chosen.value();

    // This step exists for a personal vault only and comes before the file is read; a pro vault
    // goes straight to its import.
    if (const CurrentVault vault = app.currentVault(); !vault.isPro) {
        TrelvaneCore::instance(core).personalVault(vault.index)->prepareImport();
    }
    auto reading = readUtf8File(path);
    auto readingWithText = runWithLoading(std::move(reading), tr("Reading the file…"));
    const auto read = co_await std::move(readingWithText);
    // Tested ahead of the general failure: a file that is too large is an expected case, so it
    // gets a translated message and no error report.
    if (read.isFailure() && read.failure().as<ImportTooLargeException>()) {
        TrelvaneNotifications::error(
            TrelvaneCoreExceptionTranslations::t(read.failure().pointer()));
        co_return;
    }
    // Other failures are unexpected, so they go to the reporter first and are then shown in their
    // own words.
    if (read.isFailure()) {
        co_await report(core, read.failure().pointer());
        TrelvaneNotifications::error(read.failure().exception().toString());
        co_return;
    }
    if (!read.value()) {
        TrelvaneNotifications::error(tr("Your CSV file needs to be UTF-8 encoded."));
        co_return;
    }
    // Left before the import: nothing is imported, nothing is said.
    if (!self || !app.navigator().shows(self)) {
        co_return;
    }

    const bool isKeepassXml = isKeepassXmlPath(path);
    // The overlay follows the engine's progress while the import runs, and only then.
    auto progress = std::make_shared<ImportProgress>();
    // The page is the context of the connection, so the overlay updates end with it. The lambda
    // holds a plain pointer because a shared one, stored in a connection of the object it owns,
    // would keep that object alive.
    const QMetaObject::Connection following =
        connect(progress.get(), &ImportProgress::changed, self.data(),
                [&app, progress = progress.get()] { app.loading().show(progressText(*progress)); });
    // A QCoro task runs at once up to its first wait, so the connection above has to exist already
    // or early changes would be missed. The vault is asked for here, after the waits, so the
    // import goes to the one current now.
    auto importing =
        importIntoVault(core, app.currentVault(), *read.value(), isKeepassXml, progress);
    // The import has begun (its parsing, usually): the overlay opens on where it stands.
    const QString stage = progressText(*progress);
    // Named, not a temporary of the awaited expression (which g++ 12 destroys twice).
    std::optional<QString> firstText;
    // An empty stage leaves the text unset, so the overlay opens without one instead of being
    // given an empty text.
    if (!stage.isEmpty()) {
        firstText = stage;
    }
    auto loading = runWithLoading(std::move(importing), std::move(firstText));
    const auto imported = co_await std::move(loading);
    // Cut before anything else is shown: a late change would call show on the overlay again, over
    // the question below.
    disconnect(following);
    // The page stays open and the file stays in place, so the person can correct it and try again.
    if (imported.isFailure()) {
        TrelvaneNotifications::error(
            tr("Cannot import data : ") +
            TrelvaneCoreExceptionTranslations::t(imported.failure().pointer()));
        co_return;
    }
    // Nothing came in (an empty or unreadable file, a vault that could not take it): the file
    // may be the person's only copy, so deleting it is not offered.
    if (imported.value() <= 0) {
        // Beside, not over, the reason the synchronisation button may already show.
        TrelvaneNotifications::notifyMultiple(
            {{tr("Nothing was imported: no credentials could be read from this file."),
              NotificationType::error}});
        co_return;
    }

    // The entries are in the vault by now, so the question is asked even if the page was left
    // during the import.
    const bool deleteFile = co_await askToDeleteFile(app, self.data());
    // Stays empty both when the file was kept and when it was removed; only a removal that failed
    // fills it.
    std::optional<QString> deletionFailure;
    if (deleteFile) {
        QFile file(path);
        if (!file.remove()) {
            deletionFailure = file.errorString();
        }
    }
    // The import succeeded even if the removal did not, so both facts are told together and the
    // error does not pass for a failed import.
    if (deletionFailure) {
        TrelvaneNotifications::notifyMultiple(
            {{tr("The imported file could not be deleted: %1").arg(*deletionFailure),
              NotificationType::error},
             {tr("Data imported"), NotificationType::success}});
    } else {
        TrelvaneNotifications::success(tr("Data imported"));
    }
    // Checked once more, because the page may have been closed or covered while the question was
    // open.
    if (self && app.navigator().shows(self)) {
        Screen *screen = self.data();
        // Popping closes whatever is on top, so it is right only when that is this page. With
        // another page above, this one alone is taken out from under it.
        if (app.navigator().current() == screen) {
            app.navigator().pop();
        } else {
            app.navigator().removeIf([screen](Screen *page) { return page == screen; });
        }
    }
}

// Made without a parent, so the receiver has to take it over.
Screen *makeImportCredentialsScreen(AppContext &app) {
    return new ImportCredentialsScreen(app);
}

} // namespace trelvane::app
