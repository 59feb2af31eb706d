// Widescreen candidate scan. A game that culls against its 4:3 screen compares coordinates with
// sltiu/slti against the screen width and height; those compares, the margin adds feeding them and the
// nops in front of caller-supplied margins are what a widescreen patch widens.
#include "analyze/report/widescreen_scan.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "analyze/db/analysis_db.h"
#include "analyze/db/disassembly.h"
#include "analyze/exe/instruction_fields.h"
#include "analyze/exe/mips_decoder.h"
#include "analyze/exe/ps1_exe_parser.h"

namespace Quillfer::Analysis {

using namespace Quillfer::mips;

namespace {

// arg_mask has bit i set when $a(i) is read before it is written.
constexpr std::uint32_t kTakesA1Bit = 1u << (kRegA1 - kRegA0);

// Compare immediates that can be a screen width or height at all.
constexpr std::uint32_t kWidthLow = 256;
constexpr std::uint32_t kWidthHigh = 656;
constexpr std::uint32_t kHeightLow = 192;
constexpr std::uint32_t kHeightHigh = 513;

// The console's display modes, each with the +1 that an inclusive bound compare carries.
constexpr std::array<std::uint32_t, 14> kModeWidths = {256, 257, 320, 321, 368, 369, 384,
                                                       385, 512, 513, 576, 577, 640, 641};
constexpr std::array<std::uint32_t, 8> kModeHeights = {224, 225, 240, 241, 256, 257, 480, 481};

constexpr int kMaxBias = 1024;
constexpr std::size_t kMaxPartnerImms = 3;
constexpr std::uint64_t kPartnerScoreRatio = 12;

bool is_mode_width(std::uint32_t value) {
    return std::find(kModeWidths.begin(), kModeWidths.end(), value) != kModeWidths.end();
}

bool is_mode_height(std::uint32_t value) {
    return std::find(kModeHeights.begin(), kModeHeights.end(), value) != kModeHeights.end();
}

bool is_compare(std::uint32_t word) {
    return opcode_of(word) == kSlti || opcode_of(word) == kSltiu;
}

bool is_width_candidate(std::uint32_t imm) {
    return imm >= kWidthLow && imm <= kWidthHigh;
}

bool is_height_candidate(std::uint32_t imm) {
    return imm >= kHeightLow && imm <= kHeightHigh;
}

bool contains(const std::vector<std::uint32_t>& values, std::uint32_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// One code function's words, read up to its end or the first word outside the program bytes.
struct FnWords {
    std::uint32_t addr = 0;
    std::uint32_t end = 0;
    bool gte = false;
    bool takes_a1 = false;
    std::vector<std::uint32_t> words;

    std::uint32_t address_of(std::size_t index) const { return addr + 4 * static_cast<std::uint32_t>(index); }
};

std::vector<FnWords> work_list(const PS1Executable& exe, const AnalysisDb& db) {
    std::vector<FnWords> items;
    for (const FunctionRecord& f : db.functions) {
        if (f.is_data || f.size == 0) continue;
        FnWords item{f.addr, f.end, f.gte, (f.arg_mask & kTakesA1Bit) != 0, {}};
        for (std::uint64_t a = f.addr; a < f.end; a += 4) {
            const std::optional<std::uint32_t> word = exe.read_word(static_cast<std::uint32_t>(a));
            if (!word) break;
            item.words.push_back(*word);
        }
        items.push_back(std::move(item));
    }
    return items;
}

// (width, height) weights, indexed so that a walk in index order is a walk in (width, height) order.
class PairWeights {
public:
    static constexpr std::uint32_t kHeights = kHeightHigh - kHeightLow + 1;
    static constexpr std::uint32_t kWidths = kWidthHigh - kWidthLow + 1;

    PairWeights() : weights_(static_cast<std::size_t>(kWidths) * kHeights, 0) {}

    void add(std::uint32_t w, std::uint32_t h, std::uint32_t weight) {
        weights_[index(w, h)] += weight;
        any_ = true;
    }
    bool empty() const { return !any_; }

    // Calls visit(w, h, score) for every pair with a weight, in (width, height) order.
    template <typename Visit>
    void for_each(Visit visit) const {
        for (std::uint32_t w = kWidthLow; w <= kWidthHigh; ++w) {
            for (std::uint32_t h = kHeightLow; h <= kHeightHigh; ++h) {
                const std::uint32_t weight = weights_[index(w, h)];
                if (weight != 0) visit(w, h, score(w, h, weight));
            }
        }
    }

private:
    // The console's display modes are far likelier screen extents than any other pair.
    static std::uint64_t score(std::uint32_t w, std::uint32_t h, std::uint32_t weight) {
        std::uint64_t s = weight;
        if (is_mode_width(w)) s *= 3;
        if (is_mode_height(h)) s *= 3;
        return s;
    }
    static std::size_t index(std::uint32_t w, std::uint32_t h) {
        return static_cast<std::size_t>(w - kWidthLow) * kHeights + (h - kHeightLow);
    }

    std::vector<std::uint32_t> weights_;
    bool any_ = false;
};

// Weights every (width, height) pair of compare immediates that share a function; GTE code counts
// three times, since that is where a trivial-reject funnel lives.
PairWeights weigh_pairs(const std::vector<FnWords>& items) {
    PairWeights pairs;
    for (const FnWords& item : items) {
        const std::uint32_t weight = item.gte ? 3 : 1;
        std::set<std::uint32_t> imms;
        for (const std::uint32_t word : item.words) {
            if (is_compare(word)) imms.insert(imm16_of(word));
        }
        for (const std::uint32_t w : imms) {
            if (!is_width_candidate(w)) continue;
            for (const std::uint32_t h : imms) {
                if (h != w && is_height_candidate(h)) pairs.add(w, h, weight);
            }
        }
    }
    return pairs;
}

struct BestPair {
    std::uint32_t w = 0;
    std::uint32_t h = 0;
};

BestPair best_pair(const PairWeights& pairs) {
    BestPair best;
    std::uint64_t best_score = 0;
    pairs.for_each([&](std::uint32_t w, std::uint32_t h, std::uint64_t score) {
        if (score > best_score) {  // strictly: the first of equal scores stays
            best = {w, h};
            best_score = score;
        }
    });
    return best;
}

// The widths that pair with the best height (want_widths) or the heights that pair with the best width:
// at most three, none far weaker than the strongest.
std::vector<std::uint32_t> pick_partner_imms(const PairWeights& pairs, BestPair best, bool want_widths) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> scored;
    pairs.for_each([&](std::uint32_t w, std::uint32_t h, std::uint64_t score) {
        if (want_widths && h == best.h) scored.emplace_back(score, w);
        if (!want_widths && w == best.w) scored.emplace_back(score, h);
    });
    std::sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<std::uint32_t> picked;
    for (const auto& [score, value] : scored) {
        if (picked.size() >= kMaxPartnerImms || score * kPartnerScoreRatio < scored.front().first) break;
        picked.push_back(value);
    }
    return picked;
}

// Adds the neighbours v-1 and v+1 that some compare in the image carries (bounds written as <= and <
// differ by one), then sorts the list.
void widen_imms(std::vector<std::uint32_t>& list, const std::map<std::uint32_t, std::uint32_t>& counts) {
    const std::vector<std::uint32_t> original = list;
    for (const std::uint32_t v : original) {
        for (const std::uint32_t neighbour : {v - 1, v + 1}) {
            if (counts.count(neighbour) != 0 && !contains(list, neighbour)) list.push_back(neighbour);
        }
    }
    std::sort(list.begin(), list.end());
}

void discover_imms(const std::vector<FnWords>& items, WsScanResult& result) {
    result.imms_discovered = true;
    const PairWeights pairs = weigh_pairs(items);
    if (!pairs.empty()) {
        const BestPair best = best_pair(pairs);
        const bool build_widths = result.w_imms.empty();
        const bool build_heights = result.h_imms.empty();
        if (build_widths) result.w_imms = pick_partner_imms(pairs, best, true);
        if (build_heights) {
            std::vector<std::uint32_t> heights = pick_partner_imms(pairs, best, false);
            std::erase_if(heights, [&](std::uint32_t h) { return contains(result.w_imms, h); });
            result.h_imms = std::move(heights);
        }
    }
    widen_imms(result.w_imms, result.w_counts);
    widen_imms(result.h_imms, result.h_counts);
}

// Sorted copy for membership tests.
class ImmSet {
public:
    explicit ImmSet(std::vector<std::uint32_t> values) : values_(std::move(values)) {
        std::sort(values_.begin(), values_.end());
    }
    bool has(std::uint32_t value) const { return std::binary_search(values_.begin(), values_.end(), value); }

private:
    std::vector<std::uint32_t> values_;
};

// A function that compares against both a width and a height carries the screen-extent signature.
bool is_extent_function(const FnWords& item, const ImmSet& widths, const ImmSet& heights) {
    bool width = false;
    bool height = false;
    for (const std::uint32_t word : item.words) {
        if (!is_compare(word)) continue;
        const std::uint32_t imm = imm16_of(word);
        if (widths.has(imm)) {
            width = true;
        } else if (heights.has(imm)) {
            height = true;
        }
        if (width && height) return true;
    }
    return false;
}

class CandidateMaker {
public:
    CandidateMaker(const PS1Executable& exe, const AnalysisDb& db, std::vector<WsCandidate>& out)
        : exe_(exe), db_(db), out_(out) {}

    void add(const char* kind, std::uint32_t pc, std::uint32_t func, std::uint32_t partner, int confidence,
             std::string evidence) {
        out_.push_back({kind, pc, func, partner, confidence, std::move(evidence), dis1(exe_, pc, db_)});
        taken_.insert(pc);
    }
    bool is_taken(std::uint32_t pc) const { return taken_.count(pc) != 0; }

private:
    const PS1Executable& exe_;
    const AnalysisDb& db_;
    std::vector<WsCandidate>& out_;
    std::set<std::uint32_t> taken_;
};

// addi/addiu r, rs, b (0 < b <= 1024), up to two andi r, r, mask, then sltiu against W + 2b: an X window
// widened by a margin on both sides, masked to 16 bits.
void find_bias_sites(const FnWords& item, bool extent, const ImmSet& widths, CandidateMaker& make) {
    const std::vector<std::uint32_t>& words = item.words;
    const std::size_t n = words.size();
    if (n < 3) return;
    for (std::size_t i = 0; i + 3 <= n; ++i) {
        const std::uint32_t add = words[i];
        if (opcode_of(add) != kAddi && opcode_of(add) != kAddiu) continue;
        const std::int32_t bias = simm_of(add);
        const std::uint32_t r = rt_of(add);
        if (bias < 1 || bias > kMaxBias || r == 0) continue;

        std::size_t at = i + 1;
        bool shape = true;
        for (int masks = 0; at < n && opcode_of(words[at]) == kAndi; ++masks, ++at) {
            if (masks == 2 || rs_of(words[at]) != r || rt_of(words[at]) != r) {
                shape = false;
                break;
            }
        }
        if (!shape || at >= n) continue;
        const std::uint32_t compare = words[at];
        if (opcode_of(compare) != kSltiu || rs_of(compare) != r) continue;
        const std::uint32_t u = imm16_of(compare);
        const std::uint32_t w = u - 2 * static_cast<std::uint32_t>(bias);
        if (!widths.has(w)) continue;

        const int confidence = extent ? 95 : 85;
        const std::string evidence = fmt::format("masked-u16 X window: +{} bias, sltiu {} = W({}) + 2*{}",
                                                 bias, u, static_cast<std::int32_t>(w), bias);
        make.add("bias_sites", item.address_of(i), item.addr, item.address_of(at), confidence, evidence);
        make.add("range_sites", item.address_of(at), item.addr, item.address_of(i), confidence, evidence);
    }
}

// A nop shortly before an addu that folds $a1 into a value is room for a caller-supplied margin.
void find_a1_site(const FnWords& item, bool extent, CandidateMaker& make) {
    if (!item.takes_a1) return;
    const std::vector<std::uint32_t>& words = item.words;
    for (std::size_t j = 1; j < words.size(); ++j) {
        const std::uint32_t w = words[j];
        if (opcode_of(w) != kSpecial || funct_of(w) != kAddu) continue;
        if ((rs_of(w) != kRegA1 && rt_of(w) != kRegA1) || rd_of(w) == kRegA1) continue;
        std::size_t distance = 0;
        for (std::size_t d = 1; d <= 4 && d <= j; ++d) {
            if (words[j - d] == 0) {
                distance = d;
                break;
            }
        }
        if (distance == 0) continue;
        const std::size_t k = j - distance;
        // A nop in a delay slot runs with its branch; replacing it changes both paths.
        if (k >= 1) {
            const DecodedInstruction before = MipsDecoder::decode(words[k - 1], item.address_of(k - 1));
            if (before.is_branch || before.is_jump) continue;
        }
        const bool context = item.gte || extent;
        make.add(
            "a1_sites", item.address_of(k), item.addr, item.address_of(j), context ? 65 : 50,
            fmt::format("takes $a1; repurposable nop {} word(s) before `addu` folds it into a coordinate{}",
                        distance, context ? " (GTE/extent context)" : ""));
        return;
    }
}

// Width compares that no extent function holds: auto_screen_x does not widen them by itself.
void find_screen_x_sites(const FnWords& item, const ImmSet& widths, CandidateMaker& make) {
    for (std::size_t i = 0; i < item.words.size(); ++i) {
        const std::uint32_t w = item.words[i];
        if (opcode_of(w) != kSltiu || !widths.has(imm16_of(w))) continue;
        const std::uint32_t pc = item.address_of(i);
        if (make.is_taken(pc)) continue;
        if (item.gte) {
            make.add(
                "screen_x_sites", pc, item.addr, 0, 70,
                "W compare in a GTE function with no height compare \u2014 outside auto_screen_x's reach");
        } else {
            make.add("screen_x_sites", pc, item.addr, 0, 40,
                     "W compare in a non-GTE function; verify before use");
        }
    }
}

}  // namespace

std::string dis1(const PS1Executable& exe, std::uint32_t pc, const AnalysisDb& db) {
    // [pc, pc + 4) without wrapping past the top of the address space; one whole word either way
    const std::uint32_t to = pc > 0xFFFFFFFBu ? 0xFFFFFFFFu : pc + 4;
    const std::vector<std::string> lines = disassemble_range(exe, pc, to, &db);
    if (lines.empty()) return {};
    const std::string& line = lines.front();
    // cut the address and word columns, "AAAAAAAA  WWWWWWWW  "
    if (line.size() > 19 && line.find("  ", 18) != std::string::npos) return line.substr(20);
    return line;
}

WsScanResult scan_widescreen(const PS1Executable& exe, const AnalysisDb& db, const WsScanOptions& opts) {
    WsScanResult result;
    const std::vector<FnWords> items = work_list(exe, db);
    for (const FnWords& item : items) {
        if (item.gte) ++result.gte_functions;
        for (const std::uint32_t word : item.words) {
            if (!is_compare(word)) continue;
            const std::uint32_t imm = imm16_of(word);
            if (is_width_candidate(imm)) ++result.w_counts[imm];
            if (is_height_candidate(imm)) ++result.h_counts[imm];
        }
    }

    result.w_imms = opts.w_imms;
    result.h_imms = opts.h_imms;
    if (result.w_imms.empty() || result.h_imms.empty()) discover_imms(items, result);

    result.w_canonical = std::any_of(result.w_imms.begin(), result.w_imms.end(), is_mode_width);
    result.h_canonical = std::any_of(result.h_imms.begin(), result.h_imms.end(), is_mode_height);
    if (result.w_imms.empty() || result.h_imms.empty()) return result;

    const ImmSet widths(result.w_imms);
    const ImmSet heights(result.h_imms);
    std::set<std::uint32_t> extent;
    for (const FnWords& item : items) {
        if (is_extent_function(item, widths, heights)) {
            result.extent_funcs.push_back(item.addr);
            extent.insert(item.addr);
        }
    }
    const auto is_extent = [&](const FnWords& item) { return extent.count(item.addr) != 0; };

    CandidateMaker make(exe, db, result.candidates);
    for (const FnWords& item : items) find_bias_sites(item, is_extent(item), widths, make);
    for (const FnWords& item : items) find_a1_site(item, is_extent(item), make);
    for (const FnWords& item : items) {
        if (!is_extent(item)) find_screen_x_sites(item, widths, make);
    }

    std::stable_sort(result.candidates.begin(), result.candidates.end(),
                     [](const WsCandidate& a, const WsCandidate& b) {
                         return a.confidence != b.confidence ? a.confidence > b.confidence : a.pc < b.pc;
                     });
    const auto keep = static_cast<std::size_t>(std::max(opts.max_candidates, 0));
    if (result.candidates.size() > keep) result.candidates.resize(keep);
    std::sort(result.extent_funcs.begin(), result.extent_funcs.end());
    return result;
}

}  // namespace Quillfer::Analysis
