#pragma once
// Writing a vault's internet accounts and secure codes as a CSV file that other password
// managers and our own import read back.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace trelvane {

// What one exported row needs of an internet account or a secure code.
struct CsvExportItem {
    enum class Kind { internetAccount, secureCode };

    static CsvExportItem internetAccount(QString name, QStringList urls, QString login,
                                         QString password, std::optional<QString> note,
                                         QString parentId) {
        return {Kind::internetAccount, std::move(name), std::move(urls),    std::move(login),
                std::move(password),   std::move(note), std::move(parentId)};
    }
    static CsvExportItem secureCode(QString name, QString code, std::optional<QString> note,
                                    QString parentId) {
        return {Kind::secureCode, std::move(name),    {}, {}, std::move(code),
                std::move(note),  std::move(parentId)};
    }

    Kind kind;
    QString name;
    QStringList urls;
    QString login;
    QString secret; // the account's password or the code
    std::optional<QString> note;
    QString parentId;
};

// What the folder column needs of a folder.
struct CsvExportFolder {
    QString id;
    QString name;
    QString parentId;
};

// The vault's root folder.
inline constexpr char16_t kCsvExportRootFolderId[] = u"0_0";

// Folder paths deeper than this keep only their nearest levels: no real vault comes close, and a
// corrupted tree must not make the export run away.
inline constexpr int kCsvExportMaxFolderDepth = 256;

// The folder path of an item in `parentId`: the names of its folder and of the folder's
// ancestors below the root, from the top down, joined with "/", each "/" inside a name written
// "\". Empty at the root or for an unknown folder; a path whose top ancestor is missing starts
// with "/". A folder cycle stops the path at the first folder met twice.
[[nodiscard]] QString generatePath(const QString &parentId, const QList<CsvExportFolder> &folders);

// The CSV text: a byte-order mark, the header "name,url,username,password,note,folder", then one
// row per item in order, rows separated by CR LF with none after the last. A cell is quoted only
// when it holds a comma, a quote, a CR or a LF.
[[nodiscard]] QString encodeCSV(const QList<CsvExportItem> &items,
                                const QList<CsvExportFolder> &folders);

} // namespace trelvane
