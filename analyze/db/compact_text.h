// An owning text one pointer wide, for the record's texts that are empty on nearly every record (status,
// note, BIOS call) or written once and then only read by the writers (prototype). An image of tiny
// functions holds one record per couple of words: on a 2 MiB chain of them, four std::string members
// instead raised the peak memory from 107 to 131 MiB.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace Quillfer::Analysis {

class CompactText {
public:
    CompactText() = default;
    CompactText(std::string_view text) { assign(text); }  // NOLINT: converts like std::string does
    // A null pointer is the empty text (`text = {}` picks this overload).
    CompactText(const char* text) : CompactText(text ? std::string_view(text) : std::string_view()) {}
    CompactText(const std::string& text) : CompactText(std::string_view(text)) {}

    CompactText(const CompactText& other) { assign(other.view()); }
    CompactText& operator=(const CompactText& other) {
        if (this != &other) assign(other.view());
        return *this;
    }
    // A move leaves the source empty.
    CompactText(CompactText&& other) noexcept = default;
    CompactText& operator=(CompactText&& other) noexcept = default;

    CompactText& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    CompactText& operator=(const char* text) { return *this = CompactText(text); }
    CompactText& operator=(const std::string& text) { return *this = std::string_view(text); }

    std::string_view view() const {
        if (!block_) return {};
        std::size_t size = 0;
        std::memcpy(&size, block_.get(), sizeof size);
        return {block_.get() + sizeof size, size};
    }
    operator std::string_view() const { return view(); }  // NOLINT: reads like std::string

    bool empty() const { return !block_; }

    // One overload only: a text, a literal and another CompactText all compare through the view.
    friend bool operator==(const CompactText& a, std::string_view b) { return a.view() == b; }
    friend std::ostream& operator<<(std::ostream& out, const CompactText& text) { return out << text.view(); }

private:
    // One block: the length, full width in native order, then the bytes; no block for the empty text.
    void assign(std::string_view text) {
        if (text.empty()) {
            block_.reset();
            return;
        }
        const std::size_t size = text.size();
        auto block = std::make_unique_for_overwrite<char[]>(sizeof size + text.size());
        std::memcpy(block.get(), &size, sizeof size);
        std::memcpy(block.get() + sizeof size, text.data(), text.size());
        block_ = std::move(block);
    }

    std::unique_ptr<char[]> block_;
};

}  // namespace Quillfer::Analysis

template <>
struct fmt::formatter<Quillfer::Analysis::CompactText> : fmt::formatter<std::string_view> {
    template <typename FormatContext>
    auto format(const Quillfer::Analysis::CompactText& text, FormatContext& context) const {
        return fmt::formatter<std::string_view>::format(text.view(), context);
    }
};
