// KeePass XML import: well-formedness, the groups' paths, entries and their strings.

#include "fuzz/fuzz_support.h"

#include "exceptions/trelvane_core_exception.h"
#include "features/csv/keepass_xml_import.h"

using namespace trelvane;

// Runs the KeePass XML importer on the input decoded as UTF-8 and requires each returned entry to
// be an internet account. The four exceptions caught are accepted refusals; any other one ends the
// run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    try {
        const QList<CSVParseResult> entries =
            parseKeepassXML(fuzz::textOf(fuzz::bytesOf(data, size)));
        for (const CSVParseResult &entry : entries) {
            fuzz::check(entry.isInternetAccount(), "KeePass entries are internet accounts");
        }
    } catch (const NotKeepassFileException &) {
    } catch (const XmlParseError &) {
    } catch (const XmlNoSuchElementError &) {
    } catch (const XmlNestingTooDeepError &) {
    }
    return 0;
}
