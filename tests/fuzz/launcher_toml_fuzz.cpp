// Fuzzes the TOML-lite reader and the value decoders the launcher applies to what it reads: none may
// crash, hang or throw on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "launcher/collection/toml_lite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    tl::Doc doc = tl::parse_toml(text);
    for (const auto& [table, keys] : doc) {
        for (const auto& [key, raw] : keys) {
            (void)tl::get_bool(doc, table, key, false);
            (void)tl::get_int(doc, table, key, 0);
            (void)tl::get_float(doc, table, key, 0.0f);
            (void)tl::get_str(doc, table, key, "");
            (void)tl::toml_array(raw);
            (void)tl::toml_string(tl::quote(raw));
        }
    }
    (void)tl::strip_comment(text);
    (void)tl::trim(text);
    return 0;
}
