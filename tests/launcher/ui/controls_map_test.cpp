// The key caps of the controls picture measured with the launcher's own fonts (Debian's Lato, as the
// build copies it), at every width the picture gets from the smallest window up, in both languages: every
// cap bound by the default controls prints its action whole, below its key name and inside the cap, and
// no two actions print alike.
#include "launcher/ui/controls_map.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <map>
#include <string>
#include <vector>

#include "launcher/collection/i18n.h"
#include "launcher/settings/game_settings.h"
#include "launcher/settings/key_maps.h"
#include "launcher/ui/model/bindings.h"

namespace {

// The body and the panel fonts as the launcher loads them at scale 1.
class LatoFonts {
public:
    LatoFonts() {
        body = atlas_.AddFontFromFileTTF(QUILLFER_LATO_REGULAR, 17);
        panel = atlas_.AddFontFromFileTTF(QUILLFER_LATO_BOLD, 19);
        atlas_.Build();
    }
    ImFont* body = nullptr;
    ImFont* panel = nullptr;

private:
    ImFontAtlas atlas_;
};

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
    return text;
}

struct Cap {
    const KeyCap* key;
    const Box* box;
};

std::vector<Cap> caps_of(const ControlsMapLayout& layout) {
    std::vector<Cap> caps;
    for (int i = 0; i < kKeyRowCount; ++i)
        for (std::size_t k = 0; k < kRows[i].size(); ++k) caps.push_back({&kRows[i][k], &layout.keys[i][k]});
    for (std::size_t k = 0; k < kArrowKeys.size(); ++k) caps.push_back({&kArrowKeys[k], &layout.arrows[k]});
    return caps;
}

TEST(ControlsMap, EveryCapPrintsItsWholeActionUnderItsKeyNameAndNoTwoAlike) {
    const LatoFonts fonts;
    ASSERT_NE(fonts.body, nullptr);
    ASSERT_NE(fonts.panel, nullptr);
    const std::vector<std::string> keys = default_controls().keys;
    for (const Lang lang : {Lang::Spanish, Lang::English}) {
        set_lang(lang);
        for (const float ui : {1.0f, 1.5f, 2.0f}) {
            // the smallest window (960 x 600 at scale 1) leaves the picture 582 pixels
            for (float width = 582 * ui; width <= 1400 * ui; width += 2 * ui) {
                SCOPED_TRACE(testing::Message() << "English " << (lang == Lang::English) << ", scale " << ui
                                                << ", width " << width);
                const ControlsMapLayout layout = controls_map_layout(width, ui);
                std::map<std::string, std::vector<int>> printed;  // action text -> its rows
                for (const Cap& cap : caps_of(layout)) {
                    const std::vector<int> rows = bound_rows(keys, cap.key->key_name);
                    const CapText text =
                        key_cap_text(*cap.key, rows, *cap.box, fonts.body, fonts.panel, 17 * ui, ui);
                    ASSERT_EQ(text.label, T(cap.key->label));
                    if (rows.empty()) continue;
                    const std::string action = joined(text.action);
                    ASSERT_EQ(action, T(kPadButtons[static_cast<std::size_t>(rows.front())].short_action));
                    ASSERT_GE(text.action_top, 3 * ui + text.label_size + 1 * ui) << action;
                    ASSERT_LE(text.action_top + text.action_size * static_cast<float>(text.action.size()),
                              cap.box->y1 - cap.box->y0)
                        << action;
                    const auto [it, fresh] = printed.emplace(action, rows);
                    ASSERT_TRUE(fresh || it->second == rows) << action << " is printed for two actions";
                }
            }
        }
    }
    set_lang(Lang::Spanish);
}

}  // namespace
