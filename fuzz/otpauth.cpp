// otpauth links (read from QR codes and typed text): validation, the label and parameters, the
// descriptor stored for the account, and the code made from it.

#include "fuzz/fuzz_support.h"

#include "model/totp_url_descriptor.h"
#include "utils/lenient_uri.h"
#include "utils/text_format_error.h"
#include "utils/totp_extension.h"

#include <algorithm>

using namespace trelvane;

namespace {

// 2024-03-05T14:07:09Z: a fixed moment, so a code depends on the input only.
constexpr qint64 kNowMs = 1709647629000;

void checkCode(const TotpParameters &parameters) {
    try {
        const QString code = TotpExtension::generateTotp(parameters, kNowMs);
        fuzz::check(code.size() == parameters.digits.value_or(6), "a code has the digits asked");
        fuzz::check(std::all_of(code.begin(), code.end(), [](QChar c) { return c.isDigit(); }),
                    "a code is made of digits");
    } catch (const InvalidTotpKeyError &) {
    }
}

void readLink(const Uri &link) {
    if (!TotpExtension::validateTotpUri(link)) {
        return;
    }
    try {
        const TotpLinkData data = TotpExtension::extractDataFromUri(link);
        checkCode(data.descriptor);
    } catch (const TextFormatError &) {
    } catch (const InvalidTotpKeyError &) {
    }
    try {
        const TotpUrlDescriptor descriptor = TotpUrlDescriptor::fromValidatedUri(link);
        fuzz::check(TotpDescriptorConverter::fromJson(
                        TotpDescriptorConverter::toJson(descriptor)) == descriptor,
                    "the stored descriptor reads back");
        (void)descriptor.toString();
        checkCode(descriptor.toParameters());
    } catch (const FormatError &) {
    } catch (const InvalidTotpKeyError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString text = fuzz::textOf(fuzz::bytesOf(data, size));
    if (const std::optional<Uri> link = Uri::tryParse(text)) {
        readLink(*link);
    }
    readLink(parseUnsafeUri(text));
    // A key typed by hand: the text itself is the secret.
    checkCode(TotpUrlDescriptor::fromSecret(text).toParameters());
    return 0;
}
