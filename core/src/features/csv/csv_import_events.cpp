#include "features/csv/csv_import_events.h"

#include "model/element_id.h"
#include "utils/date_time.h"
#include "utils/lenient_uri.h"

#include <QHash>

#include <optional>
#include <utility>

namespace trelvane {

namespace {

// The default names are these texts whatever the interface language.
const QString kDefaultAccountName = QStringLiteral("Compte Internet ");
const QString kDefaultCodeName = QStringLiteral("Code ");

OptionalText absentWhenEmpty(const QString &text) {
    return text.isEmpty() ? OptionalText() : OptionalText(text);
}

// Resolves folder paths to folders of the vault: each prefix once, against the given folders
// (the last of several equal ones wins) and then against the folders this import creates.
class ImportPathTable {
  public:
    ImportPathTable(const QList<FolderState> &folders,
                    const std::function<QString()> &nextElementID,
                    const std::function<void(TrelvaneEvent)> &queue)
        : m_nextElementID(nextElementID), m_queue(queue) {
        for (const FolderState &folder : folders) {
            // Shared vaults' folders are never reused: a path always stays in the vault itself.
            if (!ElementIDX::isShared(folder.id())) {
                m_existing.insert(key(folder.parentID(), folder.name()), folder.id());
            }
        }
    }

    // Creates the folders of `path` the vault lacks.
    void enter(const QString &path) {
        if (path.isEmpty()) {
            return;
        }
        QString prefix;
        for (const QString &level : path.split(u'/')) {
            const QString parent = m_byPrefix.value(prefix, root());
            if (!prefix.isEmpty()) {
                prefix += u'/';
            }
            prefix += level;
            if (m_byPrefix.contains(prefix)) {
                continue;
            }
            QString id = m_existing.value(key(parent, level));
            if (id.isEmpty()) {
                id = m_nextElementID();
                m_queue(
                    TrelvaneEvent::createFolder({.elId = id, .name = level, .parentID = parent}));
            }
            m_byPrefix.insert(prefix, id);
        }
    }

    QString folderOf(const QString &path) const { return m_byPrefix.value(path, root()); }

  private:
    static QString root() { return ElementIDX::rootId.toString(); }
    static std::pair<QString, QString> key(const QString &parent, const QString &name) {
        return {parent, name};
    }

    const std::function<QString()> &m_nextElementID;
    const std::function<void(TrelvaneEvent)> &m_queue;
    QHash<std::pair<QString, QString>, QString> m_existing;
    QHash<QString, QString> m_byPrefix;
};

} // namespace

void queueImportEvents(const QList<CSVParseResult> &entries, const QList<FolderState> &folders,
                       const std::function<QString()> &nextElementID,
                       const std::function<void(TrelvaneEvent)> &queue, int &queuedItems) {
    ImportPathTable paths(folders, nextElementID, queue);
    const QString *entered = nullptr;
    for (const CSVParseResult &entry : entries) {
        // The entries of a group follow one another: their path is entered once.
        if (entered == nullptr || *entered != entry.path()) {
            paths.enter(entry.path());
            entered = &entry.path();
        }
    }

    // Identical entries share their default name's number: that of the first of them. Only
    // entries without a name need it: the table is built for the first of them.
    std::optional<QHash<CSVParseResult, int>> firstPosition;
    const auto defaultName = [&](const QString &prefix, const CSVParseResult &entry) {
        if (!firstPosition) {
            firstPosition.emplace();
            for (qsizetype i = entries.size() - 1; i >= 0; --i) {
                firstPosition->insert(entries[i], static_cast<int>(i) + 1);
            }
        }
        return prefix + QString::number(firstPosition->value(entry));
    };

    for (const CSVParseResult &entry : entries) {
        const QString parentID = paths.folderOf(entry.path());
        const QString id = nextElementID();
        if (entry.isInternetAccount()) {
            const auto &a = entry.asInternetAccount();
            const bool named = !a.displayName.isEmpty() || !a.url.isEmpty();
            queue(TrelvaneEvent::createInternetAccount(
                {.elId = id,
                 .name =
                     getNonEmptyName(a.displayName, a.url,
                                     named ? QString() : defaultName(kDefaultAccountName, entry)),
                 .urls = a.url.split(u','),
                 .login = a.login,
                 .pwd = a.password,
                 .note = absentWhenEmpty(a.note),
                 .totp = std::nullopt,
                 .parentID = parentID,
                 .date = DateTime::now()}));
        } else {
            const auto &c = entry.asSecureCode();
            queue(TrelvaneEvent::createSecureCode(
                {.elId = id,
                 .name =
                     c.displayName.isEmpty() ? defaultName(kDefaultCodeName, entry) : c.displayName,
                 .code = c.code,
                 .parentID = parentID,
                 .note = absentWhenEmpty(c.note)}));
        }
        ++queuedItems;
    }
}

} // namespace trelvane
