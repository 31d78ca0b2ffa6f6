/*
 * Turns vault items and their folders into CSV text. encodeCSV indexes the folders by id once,
 * then walks the items in order, taking each folder path from pathOf through a cache and appending
 * the row cell by cell, quoted where needed. generatePath gives the same path for a single parent
 * id.
 */
#include "features/csv/csv_export.h"

#include <QHash>
#include <QSet>

#include <vector>

namespace trelvane {

namespace {

const QString &rootId() {
    static const QString id = QString::fromUtf16(kCsvExportRootFolderId);
    return id;
}

// The first folder of each id (a later folder with the same id is never reached).
QHash<QString, const CsvExportFolder *> indexById(const QList<CsvExportFolder> &folders) {
    QHash<QString, const CsvExportFolder *> byId;
    byId.reserve(folders.size());
    for (const CsvExportFolder &folder : folders) {
        if (!byId.contains(folder.id)) {
            // The index points into the caller's list, which must stay alive and unchanged while
            // the index is used.
            byId.insert(folder.id, &folder);
        }
    }
    return byId;
}

QString pathOf(const QString &parentId, const QHash<QString, const CsvExportFolder *> &byId) {
    if (byId.isEmpty() || parentId == rootId()) {
        return QString();
    }
    // Climb from the item's folder to the root, collecting names nearest first.
    std::vector<const CsvExportFolder *> chain;
    QSet<const CsvExportFolder *> seen;
    QString id = parentId;
    bool missingAncestor = false;
    while (true) {
        const auto it = byId.constFind(id);
        if (it == byId.constEnd()) {
            // An unknown id at the first step leaves the chain empty and the path empty. Further
            // up it marks a broken branch: folder "B" whose parent id is not in the list gives
            // "/B".
            missingAncestor = !chain.empty();
            break;
        }
        const CsvExportFolder *folder = it.value();
        // Tested before adding, so no folder appears twice: with A inside B and B inside A, an
        // item in A gets "B/A".
        if (seen.contains(folder) || int(chain.size()) >= kCsvExportMaxFolderDepth) {
            break;
        }
        seen.insert(folder);
        chain.push_back(folder);
        if (folder->parentId == rootId()) {
            break;
        }
        id = folder->parentId;
    }
    QString path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (missingAncestor || it != chain.rbegin()) {
            path += QLatin1Char('/');
        }
        // Replaced on a copy, so that "/" only ever separates levels: "Bank" inside "A/B" gives
        // "A\B/Bank".
        path += QString((*it)->name).replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
    return path;
}

// Inner quotes are doubled, so say "hi" is written as "say ""hi""".
void appendCell(QString &out, const QString &cell) {
    const bool quoted = cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')) ||
                        cell.contains(QLatin1Char('\r')) || cell.contains(QLatin1Char('\n'));
    if (!quoted) {
        out += cell;
        return;
    }
    out += QLatin1Char('"');
    out += QString(cell).replace(QLatin1Char('"'), QLatin1String("\"\""));
    out += QLatin1Char('"');
}

void appendRow(QString &out, std::initializer_list<QString> cells) {
    bool first = true;
    for (const QString &cell : cells) {
        if (!first) {
            out += QLatin1Char(',');
        }
        first = false;
        appendCell(out, cell);
    }
}

} // namespace

QString generatePath(const QString &parentId, const QList<CsvExportFolder> &folders) {
    return pathOf(parentId, indexById(folders));
}

QString encodeCSV(const QList<CsvExportItem> &items, const QList<CsvExportFolder> &folders) {
    const auto byId = indexById(folders);
    // Items in the same folder share one climb to the root.
    QHash<QString, QString> pathByParent;

    QString out;
    out += QChar(0xFEFF);
    out += QLatin1String("name,url,username,password,note,folder");
    for (const CsvExportItem &item : items) {
        auto path = pathByParent.constFind(item.parentId);
        if (path == pathByParent.constEnd()) {
            path = pathByParent.insert(item.parentId, pathOf(item.parentId, byId));
        }
        // Written before each row, so the text has no trailing line end and an empty item list
        // gives the header alone.
        out += QLatin1String("\r\n");
        const QString note = item.note.value_or(QString());
        if (item.kind == CsvExportItem::Kind::internetAccount) {
            // Cells must follow the header's order. Several addresses share one cell, and the
            // joining comma makes appendCell quote it.
            appendRow(out, {item.name, item.urls.join(QLatin1Char(',')), item.login, item.secret,
                            note, *path});
        } else {
            // The empty url and username cells keep the later columns in place.
            appendRow(out, {item.name, QString(), QString(), item.secret, note, *path});
        }
    }
    return out;
}

} // namespace trelvane
