// The login reply as it comes over the wire: base64 text, UTF-8 inside,
// "|"-separated items, then the connection settings filled from them.
#include "AuthReply.h"
#include "ConnectionSettings.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString wire =
        QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString decoded = DecodeBase64Utf8(wire);
    const ReplyItems items(decoded);
    if (items.Count() < 1 && !decoded.isEmpty())
        __builtin_trap();
    // A refusal names the field and never carries its value.
    if (const auto problem = ReplyFieldProblem(items); problem && problem->size() > 80)
        __builtin_trap();
    FillConnectionSettings(items);
    // Every port field has its default when the reply leaves it empty.
    if (ConnectionSettings.FTPPORT.isEmpty())
        __builtin_trap();
    (void)TextBefore(decoded, u'/');
    (void)TextAfter(decoded, u'/', true);
    return 0;
}
