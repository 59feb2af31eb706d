// Lookups, text names and list orders of the analysis database.
#include "analyze/db/analysis_db.h"

#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

namespace Quillfer::Analysis {
namespace {

// The range is half-open: end is the first address past the record. Size stays 0 unless end lies
// above addr, since the unsigned subtraction would otherwise wrap; 0x80010000 to 0x80010100 gives
// 0x100.
FunctionRecord record(std::uint32_t addr, std::uint32_t end) {
    FunctionRecord r;
    r.addr = addr;
    r.end = end;
    r.size = end > addr ? end - addr : 0;
    return r;
}

TEST(AnalysisDbNames, KnownValuesAndFallbacks) {
    EXPECT_STREQ(confidence_name(Confidence::verified), "verified");
    EXPECT_STREQ(confidence_name(Confidence::high), "high");
    EXPECT_STREQ(confidence_name(Confidence::medium), "medium");
    EXPECT_STREQ(confidence_name(Confidence::low), "low");
    EXPECT_STREQ(confidence_name(Confidence::data), "data");
    // 5 and -1 match no grade, one on each side of the range, and must read "low" so that a stray
    // value does not pass for a stronger grade.
    EXPECT_STREQ(confidence_name(static_cast<Confidence>(5)), "low");
    EXPECT_STREQ(confidence_name(static_cast<Confidence>(-1)), "low");

    EXPECT_STREQ(edge_kind_name(CallEdge::Kind::direct), "direct");
    EXPECT_STREQ(edge_kind_name(CallEdge::Kind::jump_table), "jump_table");
    EXPECT_STREQ(edge_kind_name(CallEdge::Kind::address_taken), "address_taken");
    EXPECT_STREQ(edge_kind_name(CallEdge::Kind::indirect), "indirect");
    // Unknown kinds read "direct". The second value has all 32 bits set, which a signed index
    // check would take for a negative number.
    EXPECT_STREQ(edge_kind_name(static_cast<CallEdge::Kind>(4)), "direct");
    EXPECT_STREQ(edge_kind_name(static_cast<CallEdge::Kind>(0xFFFFFFFFu)), "direct");
}

// The record's one-pointer texts must keep every byte (NUL included), copy deeply, and leave a moved-from
// text empty as a moved std::string would be in practice.
TEST(CompactTextField, KeepsBytesCopiesAndMoves) {
    // The explicit length counts 5 bytes, the NUL and 6 more; without it the string would stop at
    // the NUL.
    const std::string with_nul("A0:3F\0printf", 12);
    // 300 bytes is more than a one-byte length could express.
    for (const std::string& text : {std::string(), std::string("x"), with_nul, std::string(300, 'n')}) {
        SCOPED_TRACE(text.size());
        CompactText a = text;
        EXPECT_EQ(a.view(), text);
        EXPECT_EQ(a.empty(), text.empty());
        EXPECT_EQ(fmt::format("<{}>", a), "<" + text + ">");

        // Storage shared between the two texts would make the copy read "changed" after the next
        // assignment.
        CompactText copy = a;
        a = "changed";
        EXPECT_EQ(copy, text);
        copy = copy;  // self-assignment keeps the text
        EXPECT_EQ(copy, text);

        CompactText moved = std::move(copy);
        EXPECT_EQ(moved, text);
        EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
        moved = std::string_view();
        EXPECT_TRUE(moved.empty());
    }
}

// A null pointer, from braces or spelled out, is the empty text, as it is for a default std::string.
TEST(CompactTextField, NullPointerIsEmpty) {
    CompactText text = "before";
    text = {};
    EXPECT_TRUE(text.empty());
    text = "before";
    text = nullptr;
    EXPECT_EQ(text, "");
    // This null has type const char*, while a bare nullptr has its own type, so the two can select
    // different constructors.
    const char* none = nullptr;
    EXPECT_TRUE(CompactText(none).empty());
    EXPECT_TRUE(CompactText(nullptr).empty());
}

TEST(AnalysisDbLookup, EmptyDatabaseFindsNothing) {
    AnalysisDb db;
    EXPECT_EQ(db.find(0x80010000), nullptr);
    EXPECT_EQ(db.containing(0x80010000), nullptr);
}

TEST(AnalysisDbLookup, FindAndContaining) {
    AnalysisDb db;
    // A long record A covering a short record B, then a record of size 0, then a plain one.
    db.functions.push_back(record(0x80010000, 0x80010100));  // A
    // Records go in by ascending address. A containing lookup considers just the nearest start at
    // or below the address: for 0x80010060 that is B, which ends there, so the result is null
    // although A runs on to 0x80010100.
    db.functions.push_back(record(0x80010040, 0x80010060));  // B, inside A
    db.functions.push_back(record(0x80010200, 0x80010200));  // empty
    db.functions.push_back(record(0x80010300, 0x80010310));

    struct Case {
        const char* name;
        std::uint32_t address;
        // 64 bits keep -1 apart from real addresses; in 32 signed bits 0x80010000 would itself be
        // negative and be taken for the null case.
        std::int64_t find_addr;        // -1: null
        std::int64_t containing_addr;  // -1: null
    };
    const Case kCases[] = {
        {"below every record", 0x8000FFFC, -1, -1},
        {"start of A", 0x80010000, 0x80010000, 0x80010000},
        {"inside A below B", 0x80010020, -1, 0x80010000},
        {"start of B", 0x80010040, 0x80010040, 0x80010040},
        {"inside B", 0x80010044, -1, 0x80010040},
        {"end of B, inside A: only B is examined", 0x80010060, -1, -1},
        {"end of A", 0x80010100, -1, -1},
        {"record of size 0", 0x80010200, 0x80010200, -1},
        {"last byte of last record", 0x8001030F, -1, 0x80010300},
        {"end of last record", 0x80010310, -1, -1},
        {"top of the address space", 0xFFFFFFFF, -1, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const FunctionRecord* found = db.find(c.address);
        const FunctionRecord* holder = db.containing(c.address);
        if (c.find_addr < 0) {
            EXPECT_EQ(found, nullptr);
        } else {
            // ASSERT leaves the test on a null result, before the next line dereferences it.
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->addr, c.find_addr);
        }
        if (c.containing_addr < 0) {
            EXPECT_EQ(holder, nullptr);
        } else {
            ASSERT_NE(holder, nullptr);
            EXPECT_EQ(holder->addr, c.containing_addr);
        }
    }
}

TEST(AnalysisDbOrder, FunctionsSortedAndUnique) {
    std::vector<FunctionRecord> functions;
    // The duplicates are not neighbours here, so removing adjacent repeats works only after the
    // sort. Five addresses come down to three.
    for (std::uint32_t a : {0x80010300u, 0x80010000u, 0x80010300u, 0x8001FFF0u, 0x80010000u}) {
        functions.push_back(record(a, a + 0x10));
    }
    sort_functions_unique(functions);
    ASSERT_EQ(functions.size(), 3u);
    EXPECT_EQ(functions[0].addr, 0x80010000u);
    EXPECT_EQ(functions[1].addr, 0x80010300u);
    EXPECT_EQ(functions[2].addr, 0x8001FFF0u);
}

TEST(AnalysisDbOrder, EdgesByFromThenPcWithEqualKeysAdjacent) {
    using K = CallEdge::Kind;
    // The initialisers run from, pc, to, kind. Four edges share from 0x80010000, so pc must decide
    // among them, and two of those share pc 0x80010040 as well.
    std::vector<CallEdge> edges = {
        {0x80010100, 0x80010110, 0x80010000, K::direct},
        {0, 0x80010400, 0x80010100, K::address_taken},
        {0x80010000, 0x80010040, 0x80010200, K::jump_table},
        {0x80010000, 0x80010008, 0x80010100, K::direct},
        {0x80010000, 0x80010040, 0x80010300, K::jump_table},
        {0x80010000, 0x80010020, 0x80010100, K::indirect},
    };
    sort_edges(edges);
    const std::pair<std::uint32_t, std::uint32_t> kExpected[] = {
        {0, 0x80010400},          {0x80010000, 0x80010008}, {0x80010000, 0x80010020},
        {0x80010000, 0x80010040}, {0x80010000, 0x80010040}, {0x80010100, 0x80010110},
    };
    ASSERT_EQ(edges.size(), std::size(kExpected));
    for (std::size_t i = 0; i < edges.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(edges[i].from, kExpected[i].first);
        EXPECT_EQ(edges[i].pc, kExpected[i].second);
    }
    // the two targets of one table site stay together, whatever their order
    EXPECT_EQ(edges[3].to + edges[4].to, 0x80010200u + 0x80010300u);
}

TEST(AnalysisDbOrder, RefsAndSitesByPc) {
    std::vector<DataRef> refs = {{0x80010000, 0x8001000C, 1, false, 4, "ram"},
                                 {0x80010000, 0x80010004, 2, false, 0, "addr"},
                                 {0x80010000, 0x80010008, 3, true, 2, "image"}};
    sort_refs(refs);
    EXPECT_EQ(refs[0].pc, 0x80010004u);
    EXPECT_EQ(refs[1].pc, 0x80010008u);
    EXPECT_EQ(refs[2].pc, 0x8001000Cu);
    // Checking kind beside pc shows that the whole record moved, not just its key.
    EXPECT_EQ(refs[1].kind, "image");

    std::vector<IndirectSite> sites(3);
    sites[0].pc = 0x80010020;
    sites[1].pc = 0x80010010;
    sites[2].pc = 0x80010018;
    sites[2].kind = "jalr";
    sort_indirect_sites(sites);
    EXPECT_EQ(sites[0].pc, 0x80010010u);
    EXPECT_EQ(sites[1].pc, 0x80010018u);
    EXPECT_EQ(sites[1].kind, "jalr");
    EXPECT_EQ(sites[2].pc, 0x80010020u);
}

}  // namespace
}  // namespace Quillfer::Analysis
