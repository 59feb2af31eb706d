// One table of a settings file's keys per settings record: the same rows drive the reader (raw TOML text
// to field) and the writer (field to the bare or quoted value that tl::set_keys puts in the file).
#pragma once

#include <cassert>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "launcher/collection/toml_lite.h"

// An index written as the quoted name at that index. Reading: a missing key gives names[missing], a
// name outside the list gives the index `unknown`.
template <class S>
struct NamedIndex {
    int32_t S::*field;
    std::span<const std::string_view> names;
    int32_t missing;
    int32_t unknown;
};

// A switch written as one of two quoted names; reading gives true only for the exact `on` name.
template <class S>
struct NamedSwitch {
    bool S::*field;
    std::string_view on;
    std::string_view off;
};

// bool: bare true/false; int32: decimal digits; float: two decimals; or one of the named forms.
template <class S>
using SettingsField = std::variant<bool S::*, int32_t S::*, float S::*, NamedIndex<S>, NamedSwitch<S>>;

template <class S>
struct SettingsKey {
    std::string_view key;
    SettingsField<S> field;
};

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// "%.2f" of the float widened to double, whatever its size (NaN and infinities included).
std::string two_decimals(float value);

inline std::string bool_text(bool value) {
    return value ? "true" : "false";
}

// Reads every row's key of `table` into out; a key that is missing or does not convert keeps the
// field's current value (a NamedIndex follows its own missing/unknown rule instead).
template <class S>
void read_settings_keys(const tl::Doc& doc, std::string_view table, std::span<const SettingsKey<S>> keys,
                        S& out) {
    for (const SettingsKey<S>& row : keys) {
        const std::string_view key = row.key;
        std::visit(
            [&](const auto& field) {
                using F = std::decay_t<decltype(field)>;
                if constexpr (std::is_same_v<F, bool S::*>) {
                    out.*field = tl::get_bool(doc, table, key, out.*field);
                } else if constexpr (std::is_same_v<F, int32_t S::*>) {
                    out.*field = tl::get_int(doc, table, key, out.*field);
                } else if constexpr (std::is_same_v<F, float S::*>) {
                    out.*field = tl::get_float(doc, table, key, out.*field);
                } else if constexpr (std::is_same_v<F, NamedIndex<S>>) {
                    const std::string text = tl::get_str(doc, table, key, field.names[field.missing]);
                    out.*field.field = field.unknown;
                    for (size_t i = 0; i < field.names.size(); ++i)
                        if (text == field.names[i]) out.*field.field = static_cast<int32_t>(i);
                } else {
                    out.*field.field = tl::get_str(doc, table, key, field.on) == field.on;
                }
            },
            row.field);
    }
}

// The (key, value text) pairs of every row, in table order.
template <class S>
KeyValues settings_key_values(std::span<const SettingsKey<S>> keys, const S& in) {
    KeyValues pairs;
    pairs.reserve(keys.size());
    for (const SettingsKey<S>& row : keys) {
        std::string value = std::visit(
            [&](const auto& field) -> std::string {
                using F = std::decay_t<decltype(field)>;
                if constexpr (std::is_same_v<F, bool S::*>) {
                    return bool_text(in.*field);
                } else if constexpr (std::is_same_v<F, int32_t S::*>) {
                    return std::to_string(in.*field);
                } else if constexpr (std::is_same_v<F, float S::*>) {
                    return two_decimals(in.*field);
                } else if constexpr (std::is_same_v<F, NamedIndex<S>>) {
                    // callers keep the index in range: reading gives no other, the screen offers no other
                    assert(in.*field.field >= 0 && static_cast<size_t>(in.*field.field) < field.names.size());
                    return tl::quote(field.names[static_cast<size_t>(in.*field.field)]);
                } else {
                    return tl::quote(in.*field.field ? field.on : field.off);
                }
            },
            row.field);
        pairs.emplace_back(std::string(row.key), std::move(value));
    }
    return pairs;
}
