/*
 * Takes one account and one code, exports them first as records and then converted to states, and
 * expects the same CSV text from both. That text is checked against a literal and then parsed
 * back, so the importer confirms the folder path and the kind of entry.
 */
#include "features/csv/csv_export_model.h"
#include "features/csv/csv_import.h"

#include <gtest/gtest.h>

using namespace trelvane;

// The engines hand their own records and states to the export; the rows and paths must be the
// same whichever form an item comes in.
TEST(CsvExportModelTest, RecordsAndStatesExportAlike) {
    const auto account =
        InternetAccountDTO(InternetAccountDTO::Fields{.id = "a1",
                                                      .parentID = "f2",
                                                      .name = "Mail",
                                                      .urls = {"https://m.example", "m.example"},
                                                      .login = "me",
                                                      .password = "p\"w",
                                                      .note = "line1\nline2",
                                                      .totpV2 = std::nullopt});
    const auto code = SecureCodeDTO(SecureCodeDTO::Fields{
        .id = "c1", .parentID = "0_0", .name = "Door", .code = "1234", .note = std::nullopt});
    // The account sits in f2 below f1, so its path joins both names: the slash within C/D becomes
    // a backslash, and E/C\D still reads as two levels.
    const QList<FolderState> folders = {
        FolderState::fromDTO(FolderDTO(FolderDTO::Fields{"f1", "E", "0_0", false})),
        FolderState::fromDTO(FolderDTO(FolderDTO::Fields{"f2", "C/D", "f1", false}))};

    const QString fromRecords = encodeCSV({csvExportItem(account), csvExportItem(code)}, folders);
    const QString fromStates = encodeCSV({csvExportItem(InternetAccountState::fromDTO(account)),
                                          csvExportItem(SecureCodeState::fromDTO(code))},
                                         folders);
    EXPECT_EQ(fromRecords, fromStates);
    // Two addresses share one cell, joined by a comma, so it needs quotes; the quote in p"w is
    // doubled.
    EXPECT_EQ(fromRecords, QString(QChar(0xFEFF)) +
                               "name,url,username,password,note,folder\r\n"
                               "Mail,\"https://m.example,m.example\",me,\"p\"\"w\","
                               "\"line1\nline2\",E/C\\D\r\n"
                               "Door,,,1234,,");

    const auto back = parseCSV(fromRecords);
    // Stops here on a wrong count, since the lines below index both entries.
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].path(), "E/C\\D");
    EXPECT_TRUE(back[1].isSecureCode());
}
