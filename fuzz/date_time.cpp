// Date-times of stored records and server answers: the text profile's reader, and the written
// form reading back to the same instant.

#include "fuzz/fuzz_support.h"

#include "utils/date_time.h"

using namespace trelvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view bytes = fuzz::bytesOf(data, size);
    const std::optional<DateTime> parsed = DateTime::parse(bytes);
    fuzz::check(DateTime::parse(QString::fromLatin1(bytes.data(), qsizetype(bytes.size()))) ==
                    parsed,
                "the text and byte readers agree");
    if (!parsed) {
        return 0;
    }
    const std::string written = parsed->toIsoString();
    const std::optional<DateTime> again = DateTime::parse(written);
    fuzz::check(again.has_value(), "the written form is read");
    fuzz::check(*again == *parsed, "the written form reads back to the same instant");
    fuzz::check(again->toIsoString() == written, "the written form is stable");
    (void)parsed->toQDateTime();
    return 0;
}
