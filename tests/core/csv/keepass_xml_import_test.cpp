/*
 * Parses KeePass XML documents, most of them built inline, and compares the entries that come out,
 * or the exception thrown, with values written out by hand. Documents reach the importer as
 * decoded text or as raw UTF-8 bytes, and both ways must agree on entries, on order and on errors.
 * Whole-entry checks build the expected values with account(), so a wrong group path or note fails
 * as surely as a wrong password. Refusals are told apart by exception type: another kind of
 * document, malformed XML, a String that lacks a child element, and nesting beyond the limit.
 */
#include "features/csv/keepass_xml_import.h"

#include "exceptions/trelvane_core_exception.h"
#include "features/csv/csv_import.h"
#include "testing/await.h"
#include "tests/core/csv/csv_test_support.h"

#include <gtest/gtest.h>

using namespace trelvane;

namespace {

// fromUtf16 without a size reads up to the first NUL, so this suits only texts that hold none. The
// NUL cases below build their QString or QByteArray themselves.
QList<CSVParseResult> parseXml(const char16_t *text) {
    return parseKeepassXML(QString::fromUtf16(text));
}

} // namespace

TEST(KeepassXmlImportTest, GroupsBecomePathsAndHistoryIsLeftOut) {
    const auto results = parseKeepassXML(decodeImportText(fixtureBytes("keepass_groups.xml")));
    // QList compares position by position, so document order counts as well as the fields: "After
    // the groups" has to come last although it shares the path "Database" with the second entry.
    const QList<CSVParseResult> expected{
        account("At root", "", "", ""),
        account("Later title wins", "https://x.example/?a=1&b=<2>", "  lead and trail  ", "   ",
                "Tom & Jerry ☺ <tag>\nsecond line", "Database"),
        account("Mail", "", "", "a<b>c\"d'e,f", "", "Database/Web\\Mail"),
        account("In nameless group", "", "", "", "", "Database"),
        account("Inner entry", "", "", "", "", "Database/Inner"),
        account("Prefixed entry", "", "", "", "", "Database/Prefixed"),
        account("Deleted", "", "gone", "", "", "Database/Recycle Bin"),
        account("After the groups", "https://split.example", "", "", "", "Database"),
    };
    EXPECT_EQ(results, expected);
    // From the file's bytes as read, with or without a byte-order mark: the same entries, and
    // the same through the import's parsing step.
    const QByteArray bytes = fixtureBytes("keepass_groups.xml");
    EXPECT_EQ(parseKeepassXMLUtf8(bytes), expected);
    EXPECT_EQ(parseKeepassXMLUtf8("\xEF\xBB\xBF" + bytes), expected);
    EXPECT_EQ(trelvane::testing::await(parseImportText(ImportText::fromUtf8(bytes), true, nullptr)),
              expected);
    // A raw NUL is found in the bytes too, where the text would have put it.
    try {
        (void)parseKeepassXMLUtf8(QByteArray("<KeePassFile>\0</KeePassFile>", 28));
        // Without this line a parse that throws nothing would leave the try block quietly and the
        // test would pass.
        ADD_FAILURE() << "a NUL was accepted";
    } catch (const XmlParseError &e) {
        // The opening tag fills offsets 0 to 12, so the NUL stands at 13. The explicit length 28
        // (13 + 1 + 14) is needed because a QByteArray made from a plain char pointer would end at
        // the NUL.
        EXPECT_EQ(e.offset(), 13);
    }
}

TEST(KeepassXmlImportTest, DocumentsThatAreNotKeepassExports) {
    EXPECT_THROW((void)parseXml(u"<html><body/></html>"), NotKeepassFileException);
    // The export element must be at the top.
    EXPECT_THROW((void)parseXml(u"<Wrapper><KeePassFile><Root/></KeePassFile></Wrapper>"),
                 NotKeepassFileException);
    // Names are compared with case.
    EXPECT_THROW((void)parseXml(u"<keepassfile><Root/></keepassfile>"), NotKeepassFileException);
    // With the right top element, a missing Root means an export without entries, not an error.
    EXPECT_TRUE(parseXml(u"<KeePassFile><Meta/></KeePassFile>").isEmpty());
    // An empty Root gives an empty list too, and a leading U+FEFF does not get the document
    // refused.
    EXPECT_TRUE(parseXml(u"\uFEFF<KeePassFile><Root></Root></KeePassFile>").isEmpty());
}

TEST(KeepassXmlImportTest, MalformedXmlIsTheParsersError) {
    // In order: nothing at all, text without markup, a Group closed by the wrong tag, a document
    // that ends too early, and an attribute value whose quote is never closed.
    for (const char16_t *text :
         {u"", u"not xml at all", u"<KeePassFile><Root><Group></Root></KeePassFile>",
          u"<KeePassFile><Root>", u"<KeePassFile a=\"1 /></KeePassFile>"}) {
        // EXPECT_THROW would check the type alone; catching the error by hand lets its description
        // and offset be checked too.
        try {
            (void)parseXml(text);
            ADD_FAILURE() << "no error for " << QString::fromUtf16(text).toStdString();
        } catch (const XmlParseError &e) {
            EXPECT_FALSE(e.description().empty());
            // Zero is a valid offset, since the fault can lie at the very start of the text.
            EXPECT_GE(e.offset(), 0);
        }
    }
}

TEST(KeepassXmlImportTest, NulIsRefusedWhereTheParserWouldCutAValueAtIt) {
    // The value goes into the document unescaped, so a case can pass references, CDATA or comments
    // and have the parser see them as markup.
    const auto withPassword = [](const QString &value) {
        return QStringLiteral("<KeePassFile><Root><Entry><String><Key>Password</Key><Value>") +
               value + QStringLiteral("</Value></String></Entry></Root></KeePassFile>");
    };
    // The parser decodes these to NUL and the password would end there ("a"): XML allows no NUL.
    for (const char *reference : {"a&#0;b", "a&#x0;b", "a&#000;b", "a&#x100000000;b"}) {
        // The last reference is 2 to the power of 32, whose low 32 bits are all zero: a parser
        // that adds up the digits in 32 bits wraps round to NUL, so looking for zero digits alone
        // would miss it.
        EXPECT_THROW((void)parseKeepassXML(withPassword(QString::fromLatin1(reference))),
                     XmlParseError)
            << reference;
    }
    // A QString carries its own length, so the raw NUL travels inside the document instead of
    // ending it.
    EXPECT_THROW(
        (void)parseKeepassXML(withPassword(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))),
        XmlParseError);
    // Written out in character data, or not a reference at all: kept as written.
    const struct {
        // Raw XML for the Value element. CDATA holds no references and a comment is dropped with
        // its content, "&#0" lacks its semicolon and "&#x;" its digits, so none of these yields a
        // NUL. The last case shows that ordinary references still decode: hex 41 is "A" and 10 is
        // a newline.
        const char *value;
        const char *password;
    } kept[] = {
        {"<![CDATA[a&#0;b]]>", "a&#0;b"},
        {"a<!-- &#0; -->b", "ab"},
        {"a&#0b", "a&#0b"},
        {"a&#x;b", "a&#x;b"},
        {"&#x41;&#10;", "A\n"},
    };
    for (const auto &c : kept) {
        const auto results = parseKeepassXML(withPassword(QString::fromUtf8(c.value)));
        // This has to be an ASSERT, because first() on an empty list is not allowed.
        ASSERT_EQ(results.size(), 1) << c.value;
        EXPECT_EQ(results.first().asInternetAccount().password, QString::fromUtf8(c.password))
            << c.value;
    }
}

TEST(KeepassXmlImportTest, AStringWithoutKeyOrValueAbortsTheImport) {
    // The first entry is complete and the second lacks a Key. The call throws as a whole, so the
    // good entry is not handed back either.
    EXPECT_THROW((void)parseXml(u"<KeePassFile><Root><Group><Name>G</Name>"
                                u"<Entry><String><Key>Title</Key><Value>ok</Value></String></Entry>"
                                u"<Entry><String><Value>v</Value></String></Entry>"
                                u"</Group></Root></KeePassFile>"),
                 XmlNoSuchElementError);
    // A missing element is not the same as an empty one: an empty Key is accepted in
    // KeysCountByTheirTextWhateverTheirMarkup.
    EXPECT_THROW((void)parseXml(u"<KeePassFile><Root><Entry><String><Key>Title</Key></String>"
                                u"</Entry></Root></KeePassFile>"),
                 XmlNoSuchElementError);
}

TEST(KeepassXmlImportTest, EntitiesAreNeverExpandedNorFetched) {
    // Neither a billion laughs nor an external entity: declared entities stay as written.
    const auto results =
        parseXml(u"<?xml version=\"1.0\"?>\n"
                 u"<!DOCTYPE KeePassFile [\n"
                 u"<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n"
                 u"<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
                 u"<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
                 u"<!ENTITY x SYSTEM \"file:///etc/hostname\">\n"
                 u"]>\n"
                 u"<KeePassFile><Root><Entry>"
                 u"<String><Key>Title</Key><Value>&c;</Value></String>"
                 u"<String><Key>Notes</Key><Value>&x;</Value></String>"
                 u"</Entry></Root></KeePassFile>");
    // Expanded, "&c;" would stand for 16 times 16, that is 256, copies of a, and "&x;" for the
    // content of a local file. Comparing the whole entry shows that both references came through
    // as plain text.
    EXPECT_EQ(results, QList<CSVParseResult>{account("&c;", "", "", "", "&x;")});
}

TEST(KeepassXmlImportTest, DeepNestingNeitherOverflowsNorExplodes) {
    // At the limit: imported, with one level per group.
    const auto nested = [](int depth) {
        // Builds a chain of groups, each inside the one before, with a single entry in the
        // innermost. The tags are added in loops, so building the 200000-level document needs no
        // recursion here.
        QString xml = QStringLiteral("<KeePassFile><Root>");
        for (int i = 0; i < depth; ++i) {
            xml += QStringLiteral("<Group><Name>g</Name>");
        }
        xml +=
            QStringLiteral("<Entry><String><Key>Title</Key><Value>deep</Value></String></Entry>");
        for (int i = 0; i < depth; ++i) {
            xml += QStringLiteral("</Group>");
        }
        return xml + QStringLiteral("</Root></KeePassFile>");
    };
    const auto results = parseKeepassXML(nested(kKeepassMaxGroupDepth));
    ASSERT_EQ(results.size(), 1);
    // Names are joined by one slash fewer than there are groups: three levels give "g/g/g" with
    // two slashes. The count therefore proves that no level was lost or merged.
    EXPECT_EQ(results.first().path().count(QLatin1Char('/')), kKeepassMaxGroupDepth - 1);

    // One group more than the limit is enough for a refusal, which together with the check above
    // fixes the limit exactly.
    EXPECT_THROW((void)parseKeepassXML(nested(kKeepassMaxGroupDepth + 1)), XmlNestingTooDeepError);
    // Far beyond: a clear error, no stack overflow in the parser or the walk.
    EXPECT_THROW((void)parseKeepassXML(nested(200000)), XmlNestingTooDeepError);
}

// Blank texts beside markup inside a value or a group's name are part of it, in files indented
// or not.
TEST(KeepassXmlImportTest, BlanksBesideMarkupInsideATextAreKept) {
    const struct {
        // Raw XML, used both as a group name and as a password.
        const char *value;
        // What the raw XML must read as: tags, comments and processing instructions vanish, while
        // text inside nested elements and blanks around them stay. For example a tab, then a blank
        // inside b, then a blank after it give a tab and two blanks.
        const char *text;
    } cases[] = {
        {"   ", "   "},          {" <![CDATA[x]]> ", " x "}, {"<![CDATA[x]]>", "x"},
        {"a<!-- c --> ", "a "},  {" <?pi x?>b", " b"},       {" <b>x</b>\n", " x\n"},
        {"\t<b> </b> ", "\t  "}, {"pass word", "pass word"}, {"a<b/>c", "ac"},
        {"<b/>a", "a"},          {"a<b>x</b>", "ax"},        {"&lt;p&gt; ", "<p> "},
        {"a<!-- c -->", "a"},
    };
    // Each text is tried as a name beside each text as a password, 13 by 13 pairs with two indents
    // each, so a text full of markup also meets a plain one within the same document.
    for (const auto &name : cases) {
        for (const auto &password : cases) {
            for (const char *indent : {"", "\n\t\t"}) {
                // The indent goes between elements and never inside Name or Value, so it must not
                // show up in either result. Passing the three values in one arg() call replaces
                // them in a single pass, and text already inserted is not searched for place
                // markers again.
                const QString xml =
                    QStringLiteral(
                        "<KeePassFile>%1<Root>%1<Group>%1<Name>%2</Name>%1<Entry>%1<String>%1"
                        "<Key>Password</Key>%1<Value>%3</Value>%1</String>%1</Entry>%1</Group>%1"
                        "</Root>%1</KeePassFile>")
                        .arg(QString::fromUtf8(indent), QString::fromUtf8(name.value),
                             QString::fromUtf8(password.value));
                const auto results = parseKeepassXML(xml);
                ASSERT_EQ(results.size(), 1) << xml.toStdString();
                EXPECT_EQ(results.first().asInternetAccount().password,
                          QString::fromUtf8(password.text))
                    << xml.toStdString();
                // A single group's path is its name as it stands, so a name of three blanks gives
                // a path of three blanks.
                EXPECT_EQ(results.first().path(), QString::fromUtf8(name.text))
                    << xml.toStdString();
            }
        }
    }
}

// A key counts by its text, whatever markup writes it; a later String with the same key wins.
TEST(KeepassXmlImportTest, KeysCountByTheirTextWhateverTheirMarkup) {
    const struct {
        // Raw XML for the Key element. "&#119;" is "w", so that case spells Password as well.
        const char *key;
        // "p" where the key reads exactly as Password, otherwise empty: a leading blank or a small
        // first letter makes it a different key.
        const char *password;
    } cases[] = {
        {"Password", "p"},
        {"<![CDATA[Password]]>", "p"},
        {"Pass<!-- c -->word", "p"},
        {"Pass&#119;ord", "p"},
        {"Pass<b>word</b>", "p"},
        {" Password", ""},
        {"password", ""},
        {"Title", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        for (const char *indent : {"", "\n\t\t"}) {
            const QString xml =
                QStringLiteral("<KeePassFile>%1<Root>%1<Group>%1<Entry>%1<String>%1<Key>%2</Key>"
                               "%1<Value>p</Value>%1</String>%1</Entry>%1</Group>%1</Root>%1"
                               "</KeePassFile>")
                    .arg(QString::fromUtf8(indent), QString::fromUtf8(c.key));
            const auto results = parseKeepassXML(xml);
            // The entry is expected in every case, even when its one String has an empty or
            // unmatched key; what is missing then is the password, not the entry.
            ASSERT_EQ(results.size(), 1) << xml.toStdString();
            EXPECT_EQ(results.first().asInternetAccount().password, QString::fromUtf8(c.password))
                << xml.toStdString();
        }
    }
    // Between the two UserName strings stands one with CDATA beside a blank. It must not keep the
    // later UserName from replacing the first.
    const auto twice = parseXml(u"<KeePassFile><Root><Group><Entry>"
                                u"<String><Key>UserName</Key><Value>first</Value></String>"
                                u"<String><Key>Other</Key><Value><![CDATA[x]]> </Value></String>"
                                u"<String><Key>UserName</Key><Value>second</Value></String>"
                                u"</Entry></Group></Root></KeePassFile>");
    ASSERT_EQ(twice.size(), 1);
    EXPECT_EQ(twice.first().asInternetAccount().login, QStringLiteral("second"));
}

// The bytes are parsed where they lie when the reader holds their only copy and every text is
// sure to read whole, else from a copy (kept for a second parse): either way the same entries,
// or the same error at the same place.
TEST(KeepassXmlImportTest, TheOnlyCopyOfTheBytesReadsAsACopyDoes) {
    // Some tags hold a quoted ">" or "/" or a blank before their closing bracket. A scan that
    // stops at the first ">" or looks for the exact text of a tag would misread them.
    const char *documents[] = {
        "<KeePassFile><Root><Group><Name>G</Name><Entry><String><Key>Title</Key>"
        "<Value>a &amp; b</Value></String><String><Key>Password</Key><Value>  </Value></String>"
        "</Entry></Group></Root></KeePassFile>",
        "<?xml version=\"1.0\"?>\n<KeePassFile>\n\t<Root>\n\t\t<Entry>\n\t\t\t<String><Key "
        ">UserName"
        "</Key ><Value/></String>\n\t\t</Entry>\n\t</Root>\n</KeePassFile>",
        "<KeePassFile><Root><Entry><String><Key a='>'>Title</Key><Value b=\"/\">t</Value>"
        "</String></Entry></Root></KeePassFile>",
        // Markup inside a text, or anywhere a blank could hide: parsed again with its blanks.
        "<KeePassFile><Root><Entry><String><Key>Title</Key><Value>a <b/> c</Value></String>"
        "</Entry></Root></KeePassFile>",
        "<KeePassFile><Root><Entry><String><Key>Notes</Key><Value><![CDATA[x]]> y</Value>"
        "</String></Entry></Root></KeePassFile>",
        "<KeePassFile><Root><Group><Name>a <?pi?> b</Name></Group></Root></KeePassFile>",
        "<KeePassFile><!-- c --><Root><Entry><String><Key>Title</Key><Value>t</Value></String>"
        "</Entry></Root></KeePassFile>",
        // Malformed.
        "",
        "not xml",
        "<KeePassFile><Root><Group></Root></KeePassFile>",
        "<KeePassFile><Root>",
        "<KeePassFile a=\"1 /></KeePassFile>",
        "<KeePassFile><Root><Entry><String><Key>Title</Key><Value>x</Valu></String></Entry>"
        "</Root></KeePassFile>",
        "<KeePassFile><Root><Group><Name>unclosed</Group></Root></KeePassFile>",
        "<KeePassFile><Root></Root></KeePassFile>trailing",
        "<KeePassFile><Root><Entry><String><Key>Title</Key><Value>a & b</Value></String>"
        "</Entry></Root></KeePassFile>",
        "<KeePassFile><Root><Value x='unclosed></Value></Root></KeePassFile>",
    };
    // Turns any ending into one string, the printed entries or the error with its offset, so that
    // two runs can be compared directly. The bytes are taken by value and moved on, which leaves
    // it to the caller whether another holder of the same buffer exists.
    const auto outcome = [](QByteArray bytes) {
        try {
            return ::testing::PrintToString(parseKeepassXMLUtf8(std::move(bytes)));
        } catch (const XmlParseError &e) {
            return "XmlParseError: " + e.description() + " at " + std::to_string(e.offset());
        } catch (const std::exception &e) {
            // The explicit std::string is needed: two char pointers cannot be added, and the
            // returns of a lambda without a declared type must agree.
            return std::string("other error: ") + e.what();
        }
    };
    for (const char *document : documents) {
        // QByteArray shares its buffer between copies. While kept is alive, the argument made from
        // it is a second holder, whereas the temporary in the next line is the sole holder of its
        // bytes.
        const QByteArray kept(document);
        EXPECT_EQ(outcome(QByteArray(document)), outcome(kept)) << document;
    }
}

// A large export is read in parts side by side: its entries come in document order, each with its
// groups' path, and of two faults the first in the document is the one reported, whichever part
// meets it.
TEST(KeepassXmlImportTest, ALargeExportReadsInOrderAndFailsAtItsFirstFault) {
    constexpr int kEntries = 9'000;
    // The two numbers name the entry that lacks its Key or its Value; -1 matches no entry and
    // leaves that fault out.
    const auto document = [](int withoutKey, int withoutValue, bool nestedTooDeep) {
        QByteArray xml = "<KeePassFile><Root><Group><Name>Top</Name>";
        for (int i = 0; i < kEntries; ++i) {
            // Starts a new group every 1'000 entries, G0 to G8, and closes the one before. At
            // entry 0 there is none to close.
            if (i % 1'000 == 0) {
                xml += (i > 0 ? "</Group>" : "") + QByteArray("<Group><Name>G") +
                       QByteArray::number(i / 1'000) + "</Name>";
            }
            const QByteArray title =
                "<Key>Title</Key><Value>E" + QByteArray::number(i) + "</Value>";
            xml += "<Entry><String>" +
                   (i == withoutKey     ? QByteArray("<Value>x</Value>")
                    : i == withoutValue ? QByteArray("<Key>Title</Key>")
                                        : title) +
                   "</String></Entry>";
        }
        xml += "</Group>";
        // The deep chain follows all the entries, so a fault in any entry comes before it in the
        // document.
        if (nestedTooDeep) {
            xml += QByteArray("<Group>").repeated(kKeepassMaxGroupDepth + 1) +
                   QByteArray("</Group>").repeated(kKeepassMaxGroupDepth + 1);
        }
        return xml + "</Group></Root></KeePassFile>";
    };
    const QList<CSVParseResult> entries = parseKeepassXMLUtf8(document(-1, -1, false));
    ASSERT_EQ(entries.size(), kEntries);
    // Takes the entries at the edges, where a wrong split would show: 999 is the last in G0 and
    // 1'000 the first in G1. The others are the two ends of the list and one from the middle.
    for (const int i : {0, 999, 1'000, 4'321, 8'999}) {
        EXPECT_EQ(entries[i],
                  CSVParseResult::internetAccount(QStringLiteral("E%1").arg(i), {}, {}, {}, {},
                                                  QStringLiteral("Top/G%1").arg(i / 1'000)));
    }
    // A missing Key and a missing Value throw the same type, so the message has to tell them
    // apart. The declared std::string copies what() before the exception is destroyed; a deduced
    // char pointer would be left dangling.
    const auto failure = [](const QByteArray &xml) -> std::string {
        try {
            (void)parseKeepassXMLUtf8(xml);
        } catch (const std::exception &e) {
            return e.what();
        }
        return "no failure";
    };
    EXPECT_EQ(failure(document(2'500, 8'500, false)),
              "An entry holds a String element without Key");
    // The same two places with the faults swapped: now the missing Value comes first, so neither
    // kind of fault takes precedence over the other.
    EXPECT_EQ(failure(document(8'500, 2'500, false)),
              "An entry holds a String element without Value");
    EXPECT_EQ(failure(document(100, 8'800, false)), "An entry holds a String element without Key");
    // An entry's fault before a fault of the walk that follows it is the one reported.
    EXPECT_EQ(failure(document(8'800, -1, true)), "An entry holds a String element without Key");
    EXPECT_THROW((void)parseKeepassXMLUtf8(document(-1, -1, true)), XmlNestingTooDeepError);
}
