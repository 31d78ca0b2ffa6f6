/*
 * Feeds texts to parseCSV and checks the entries it returns or the exception it raises:
 * CSVEmptyException when there are no rows, CSVWrongFormatException with a cause for unreadable
 * text, ImportTooLargeException beyond the bounds. Other tests cover the steps around it:
 * decodeImportText turns bytes into text first, parseImportText joins decoding and parsing, and a
 * ParsePosition shows how far reading went. The size bounds are also checked on parseKeepassXML.
 * Lists are compared whole, so the order of the entries counts too.
 */
#include "features/csv/csv_import.h"

#include "exceptions/trelvane_core_exception.h"
#include "features/csv/import_limits.h"
#include "features/csv/keepass_xml_import.h"
#include "testing/await.h"
#include "tests/core/csv/csv_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

using namespace trelvane;
using namespace std::string_view_literals;

namespace {

// Reads up to the first NUL, so a text that holds one cannot go through here; the test of
// unreadable files passes a length instead.
QList<CSVParseResult> parse(const char16_t *text) {
    return parseCSV(QString::fromUtf16(text));
}

// The cause carried by the CSVWrongFormatException that parsing `text` raises.
QString wrongFormatCause(const QString &text) {
    // The specific type is caught first, ahead of the general handler. Another exception, or none
    // at all, is recorded as a test failure and gives a null string, so the caller's own check
    // fails as well.
    try {
        (void)parseCSV(text);
    } catch (const CSVWrongFormatException &e) {
        // An exception without a cause gives a visible marker, so it shows up in the failure
        // message.
        return e.error().value_or(QStringLiteral("<none>"));
    } catch (const std::exception &e) {
        ADD_FAILURE() << "unexpected error " << e.what();
        return {};
    }
    ADD_FAILURE() << "no error for " << text.toStdString();
    return {};
}

} // namespace

TEST(CsvImportTest, RowsBecomeAccountsCodesOrNothing) {
    // An address makes an account even without a name, and so does a name with a login. A name
    // with just a password or a note makes a code. The password is preferred as the code; if there
    // is only a note, it fills both code and note. A name alone gives nothing, nor does the last
    // row, which has a login and a password but neither name nor address.
    const auto results = parse(u"name,url,username,password,note,folder\n"
                               u"only url,https://a.example,,,,\n"
                               u",https://b.example,,,,\n"
                               u"Name and login,,joe,,,F\n"
                               u"Name and note,,,,the note,\n"
                               u"Name and password,,,1234,,\n"
                               u"Password wins,,,5678,a note,\n"
                               u"Name only,,,,,\n"
                               u",,login only,pw,note,\n");
    const QList<CSVParseResult> expected{
        account("only url", "https://a.example", "", ""),
        account("", "https://b.example", "", ""),
        account("Name and login", "", "joe", "", "", "F"),
        code("Name and note", "the note", "the note"),
        code("Name and password", "1234"),
        code("Password wins", "5678", "a note"),
    };
    EXPECT_EQ(results, expected);
}

TEST(CsvImportTest, DelimiterAndLineEndAreDetected) {
    // Each text below must give exactly this entry, whatever its delimiter, line end or leading
    // character, and whether or not its last line is closed.
    const QList<CSVParseResult> one{account("N", "https://u.example", "l", "p", "n", "F")};
    struct Case {
        const char *label;
        const char16_t *text;
    } cases[] = {
        {"comma LF", u"name,url,username,password,note,folder\nN,https://u.example,l,p,n,F"},
        {"comma CRLF",
         u"name,url,username,password,note,folder\r\nN,https://u.example,l,p,n,F\r\n"},
        {"comma CR", u"name,url,username,password,note,folder\rN,https://u.example,l,p,n,F\r"},
        {"semicolon LF", u"name;url;username;password;note;folder\nN;https://u.example;l;p;n;F\n"},
        {"semicolon CR", u"name;url;username;password;note;folder\rN;https://u.example;l;p;n;F"},
        {"tab LF",
         u"name\turl\tusername\tpassword\tnote\tfolder\nN\thttps://u.example\tl\tp\tn\tF"},
        {"tab CR",
         u"name\turl\tusername\tpassword\tnote\tfolder\rN\thttps://u.example\tl\tp\tn\tF\r"},
        {"byte-order mark",
         u"\uFEFFname,url,username,password,note,folder\nN,https://u.example,l,p,n,F"},
        {"leading digit dropped",
         u"9name,url,username,password,note,folder\nN,https://u.example,l,p,n,F"},
        {"leading blank dropped",
         u" name,url,username,password,note,folder\nN,https://u.example,l,p,n,F"},
        {"column row skipped",
         u"COLUMN 1,Column 2\nname,url,username,password,note,folder\nN,https://u.example,l,p,n,F"},
    };
    // The label names the failing variant, as the texts look much alike when printed.
    for (const auto &c : cases) {
        EXPECT_EQ(parse(c.text), one) << c.label;
    }
}

TEST(CsvImportTest, ColumnsAreFoundByTheirSynonymsInOrder) {
    // "name" wins over "title" even where its cell is empty; later duplicates win; extra cells
    // beyond the header are ignored; header names are trimmed and lower-cased.
    EXPECT_EQ(parse(u"Name, TITLE ,url\n,T,https://a.example\n"),
              QList<CSVParseResult>{account("", "https://a.example", "", "")});
    EXPECT_EQ(parse(u"url,url\nhttps://first.example,https://second.example\n"),
              QList<CSVParseResult>{account("", "https://second.example", "", "")});
    // Each field has several accepted header names: here account stands for the name, web site for
    // the address, pwd for the password and comments for the note. The sixth cell has no header
    // and is dropped without an error.
    EXPECT_EQ(parse(u"account,web site,login name,pwd,comments\nA,https://w.example,u,p,c,extra"),
              QList<CSVParseResult>{account("A", "https://w.example", "u", "p", "c")});
    EXPECT_EQ(parse(u"title,login_uri,login,login_password,notes\nT,https://x.example,u,p,n"),
              QList<CSVParseResult>{account("T", "https://x.example", "u", "p", "n")});
}

TEST(CsvImportTest, QuotedCellsKeepTheirContentAndCellsAreTrimmed) {
    // Trimming also reaches inside the quotes: the quoted password loses its blanks, no-break
    // space and tab. U+FEFF, U+3000 and U+2003 count as blanks too. Line ends within a quoted cell
    // are not unified, so the note keeps both its LF and its CR LF.
    const auto results = parse(u"name,url,username,password,note\n"
                               u"\"Comma, inside\",https://q.example,\"a \"\"quoted\"\" login\","
                               u"\"  \u00A0spaced pw\t \",\"line 1\nline 2\r\nline 3\"\n"
                               u"\uFEFFTrim\u3000,  https://t.example  ,\u2003u\u2003,p,\n");
    const QList<CSVParseResult> expected{
        account("Comma, inside", "https://q.example", "a \"quoted\" login", "spaced pw",
                "line 1\nline 2\r\nline 3"),
        account("Trim", "https://t.example", "u", "p"),
    };
    EXPECT_EQ(results, expected);
}

TEST(CsvImportTest, NothingToImportIsEmpty) {
    // An empty text and a header without rows raise the same exception, with or without a line end
    // and also after a skipped Column line. A recognised header with nothing below it is therefore
    // not a format error.
    for (const char16_t *text :
         {u"", u"name,url,username,password", u"name,url\n", u"Column A,Column B\nname,url\n"}) {
        EXPECT_THROW((void)parse(text), CSVEmptyException)
            << QString::fromUtf16(text).toStdString();
    }
}

TEST(CsvImportTest, UnreadableFilesFailWithTheirCause) {
    struct Case {
        // A view carries its length, so the texts marked sv keep their NUL characters; a plain
        // literal would be cut at the first one.
        std::u16string_view text;
        // Only a part of the expected cause; it is looked up with contains().
        const char *cause;
    } cases[] = {
        {u"name\nfoo\nbar", "No suitable delimiter could be found"},
        // A quote that never closes makes every attempt fail.
        {u"name,url\n\"open,https://a.example\n", "No suitable delimiter could be found"},
        {u"name,url\nA,https://a.example\n\nB,https://b.example", "Line 3 has 1 fields"},
        {u"name,url\nA,https://a.example\n\n", "Line 3 has 1 fields"},
        {u"name,url,username\nA,https://a.example", "Line 2 has 2 fields where the header has 3"},
        // A lone header with CR LF reads as two lines at the CR, the second holding the LF.
        {u"name,url\r\n", "Line 2 has 1 fields"},
        // A first line we cannot recognise: probably a file without header.
        {u"https://a.example,alice,secret\nhttps://b.example,bob,hunter2",
         "The first line holds no known column name"},
        {u"folder,password\nF,secret", "The first line holds no known column name"},
        // A NUL is never part of a password: refused, not imported inside the password (nor
        // taken out of it, which would import a password that is not the person's).
        {u"name,url,username,password\nA,https://a.example,alice,sec\0ret\n"sv,
         "Line 2 holds a NUL character"},
        // A UTF-16 file: valid UTF-8, every other byte NUL.
        {u"n\0a\0m\0e\0,\0u\0r\0l\0\n\0A\0,\0h\0"sv, "Line 1 holds a NUL character"},
    };
    for (const auto &c : cases) {
        // The size must be passed, or fromUtf16 would stop at the first NUL and those cases would
        // test a shorter text.
        const QString text = QString::fromUtf16(c.text.data(), qsizetype(c.text.size()));
        const QString cause = wrongFormatCause(text);
        EXPECT_TRUE(cause.contains(QString::fromUtf8(c.cause)))
            << cause.toStdString() << " for " << text.toStdString();
        // The cause is reported: it must never carry the file's content.
        EXPECT_FALSE(cause.contains(QLatin1String("secret")) ||
                     cause.contains(QLatin1String("example")));
    }
}

TEST(CsvImportTest, FilesBeyondTheImportBoundsAreRefusedWithoutReadingThemAll) {
    // Each row is ",u" and a line end: three characters, hence the count * 3 reserved. The name is
    // empty, but the address u is enough to make an account, so every row counts as an entry.
    const auto rows = [](qsizetype count, const char *header) {
        QString text = QString::fromUtf8(header);
        text.reserve(text.size() + count * 3);
        for (qsizetype i = 0; i < count; ++i) {
            text += QStringLiteral(",u\n");
        }
        return text;
    };
    // Even an empty Entry element gives a result, so the number of elements is the number of
    // entries.
    const auto entries = [](qsizetype count) {
        QString text = QStringLiteral("<KeePassFile><Root><Group><Name>G</Name>");
        for (qsizetype i = 0; i < count; ++i) {
            text += QStringLiteral("<Entry/>");
        }
        return text + QStringLiteral("</Group></Root></KeePassFile>");
    };
    // One character over the limit. Each 'a' is one byte in UTF-8, so the text is too long whether
    // characters or bytes are counted.
    const QString huge(qsizetype(kMaxImportFileBytes) + 1, QLatin1Char('a'));
    // The wrappers give both parsers one type, so that the table can hold either. A plain pointer
    // to parseCSV would not do, because its position parameter may be left out only in a direct
    // call.
    const std::function<QList<CSVParseResult>(const QString &)> csv = [](const QString &text) {
        return parseCSV(text);
    };
    const std::function<QList<CSVParseResult>(const QString &)> xml = [](const QString &text) {
        return parseKeepassXML(text);
    };
    // The bound is inclusive: kMaxImportEntries entries pass and one more is refused. Neither the
    // header nor a skipped Column line counts as an entry.
    const struct {
        const char *label;
        std::function<QList<CSVParseResult>(const QString &)> parse;
        QString text;
        qsizetype accepted; // entries, or -1 for refused
    } cases[] = {
        {"csv at the bound", csv, rows(kMaxImportEntries, "name,url\n"), kMaxImportEntries},
        {"csv at the bound after a Column line", csv,
         rows(kMaxImportEntries, "Column 1,Column 2\nname,url\n"), kMaxImportEntries},
        {"csv beyond", csv, rows(kMaxImportEntries + 1, "name,url\n"), -1},
        {"csv too long", csv, huge, -1},
        {"xml at the bound", xml, entries(kMaxImportEntries), kMaxImportEntries},
        {"xml beyond", xml, entries(kMaxImportEntries + 1), -1},
        {"xml too long", xml, huge, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.accepted < 0) {
            EXPECT_THROW((void)c.parse(c.text), ImportTooLargeException);
        } else {
            EXPECT_EQ(c.parse(c.text).size(), c.accepted);
        }
    }
    // Reading stops at the bound: the rest of the text is never read.
    ParsePosition position{0};
    // Twenty times the accepted rows, all of equal length: stopping just past the bound leaves the
    // position near a twentieth of the text, well below the tenth checked here. A parser that read
    // everything before counting would end near the full size.
    const QString far = rows(20 * kMaxImportEntries, "name,url\n");
    EXPECT_THROW((void)parseCSV(far, &position), ImportTooLargeException);
    EXPECT_LT(position.load(), far.size() / 10);
}

TEST(CsvImportTest, ParsingShowsHowFarItWent) {
    // The position counts in the same units as QString::size(). It must reach the very end
    // although the last line has no line end.
    ParsePosition position{0};
    const QString text = QStringLiteral("name,url\nA,https://a.example\nB,https://b.example");
    EXPECT_EQ(parseCSV(text, &position).size(), 2);
    EXPECT_EQ(position.load(), text.size());
}

TEST(CsvImportTest, ImportTextMustBeUtf8) {
    // A byte-order mark is kept for the parser to drop, as any other first character.
    EXPECT_EQ(decodeImportText(QByteArray("\xEF\xBB\xBFname,caf\xC3\xA9")),
              QString::fromUtf16(u"\uFEFFname,café"));
    // In order: a lone Latin-1 byte, UTF-16 with its byte-order mark, a three-byte sequence cut
    // after two, and an overlong form. Each must raise an error rather than be replaced by a
    // substitute character, which would alter the data unnoticed. The second needs its length, 6,
    // because it holds NUL bytes.
    for (const QByteArray &bytes :
         {QByteArray("name,url\ncaf\xE9,https://a.example"), QByteArray("\xFF\xFEn\0a\0", 6),
          QByteArray("truncated \xE2\x82"), QByteArray("overlong \xC0\xAF")}) {
        EXPECT_THROW((void)decodeImportText(bytes), CSVWrongFormatException)
            << bytes.toHex().toStdString();
    }
}

TEST(CsvImportTest, ExportsOfBrowsersAndPasswordManagersImport) {
    struct Case {
        const char *file;
        QList<CSVParseResult> expected;
    };
    const Case cases[] = {
        {"chrome.csv",
         {account("accounts.google.com", "https://accounts.google.com/signin", "alice@example.com",
                  "p,ss\"word"),
          account("forum.example.org", "https://forum.example.org/login", "alice", "padded secret",
                  "first line\nsecond line"),
          account("app.example.net", "android://hash@com.example.app/", "bob", "s3cr3t")}},
        {"firefox.csv",
         {account("", "https://www.example.com", "carol", "tab\there"),
          account("", "https://mail.example.com", "carol@example.com", "multi\r\nline")}},
        {"bitwarden.csv",
         {account("Webmail", "https://mail.example.com", "dave", "Dave's \"mail\" pw", "",
                  "Work/Mail"),
          account("Bank", "https://bank.example.com", "12345678", "4321", "Branch: Main St, 12"),
          code("Door code", "1984#", "1984#", "Personal"),
          account("Router", "", "admin", "hunter2", "", "Personal")}},
        {"lastpass.csv",
         {account("Shop", "https://shop.example.com", "erin", "quote \" and, comma"),
          account("Home Wi-Fi", "http://sn", "", "")}},
        {"dashlane.csv",
         {account("Example Cloud", "https://cloud.example.com", "frank", "Pa55;word"),
          code("Locker", "9876")}},
        {"safari.csv",
         {account("example.com (grace)", "https://example.com/", "grace", "com,ma",
                  "Note with ünïcødé ✓")}},
        {"spreadsheet_semicolon.csv",
         {account("Dupont, Jean", "https://intranet.example.fr", "jdupont", "a,b",
                  "line 1\r\nline 2", "Travail/Équipe")}},
        {"tab_cr.csv",
         {account("Old Mac", "https://old.example.com", "henri", "semi;colon", "kept, as is")}},
        {"column_row.csv", {account("Ivy", "https://ivy.example.com", "ivy", "ivy-pass")}},
    };
    for (const auto &c : cases) {
        // Both ways must agree: decoding first and parsing the text, or handing over the raw bytes
        // and awaiting the result.
        EXPECT_EQ(parseCSV(decodeImportText(fixtureBytes(c.file))), c.expected) << c.file;
        // Handed over as the file's bytes, the import's parsing step decodes them itself.
        EXPECT_EQ(trelvane::testing::await(
                      parseImportText(ImportText::fromUtf8(fixtureBytes(c.file)), false, nullptr)),
                  c.expected)
            << c.file;
    }
}

TEST(CsvImportTest, ResultsCompareHashAndPrintWithoutSecrets) {
    // The kind is part of equality: a code and an account with the same name and secret still
    // differ. Equal entries must hash alike, which can be compared only under the same seed, here
    // 7 on both sides.
    const auto a = account("N", "https://u.example", "l", "hunter2", "n", "A/B");
    EXPECT_EQ(a, account("N", "https://u.example", "l", "hunter2", "n", "A/B"));
    EXPECT_NE(a, account("N", "https://u.example", "l", "hunter3", "n", "A/B"));
    EXPECT_NE(code("N", "x"), account("N", "", "", "x"));
    EXPECT_EQ(qHash(a, 7), qHash(account("N", "https://u.example", "l", "hunter2", "n", "A/B"), 7));
    EXPECT_NE(qHash(code("N", "1"), 0), qHash(code("N", "2"), 0));

    // The mask has a fixed width: the seven characters of hunter2 and the four of 1984 both print
    // as eight asterisks, so not even the length shows. The other fields, the note included, are
    // printed in full.
    EXPECT_EQ(a.toString(),
              "CSVParseResult.internetAccount(displayName: N, url: https://u.example, "
              "login: l, password: ********, note: n, path: A/B)");
    EXPECT_EQ(code("Door", "1984", "", "P").toString(),
              "CSVParseResult.secureCode(displayName: Door, code: ********, note: , path: P)");

    // when() calls just the handler for the entry's kind and returns its result; the generic
    // lambdas accept whatever fields they are given.
    const QString kind = a.when([](auto &&...) { return QStringLiteral("account"); },
                                [](auto &&...) { return QStringLiteral("code"); });
    EXPECT_EQ(kind, "account");
}
