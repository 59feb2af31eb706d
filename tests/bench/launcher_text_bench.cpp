// T runs for most texts the interface draws on every frame, and the TOML-lite reader on every
// settings load: how long each takes.
#include <benchmark/benchmark.h>

#include <string>

#include "launcher/collection/i18n.h"
#include "launcher/collection/toml_lite.h"

namespace {

// Times T in two languages over a small mix of texts, and parse_toml over a generated settings
// text. The language is shared state that set_lang changes and T reads, so translate sets it
// before its loop and puts Spanish back afterwards.
const char* const kTexts[] = {
    "Nunca jugado",
    "Configurar",
    "Resolución interna",
    "Cuántas veces la resolución original de la PS1 se dibuja el 3D. 4x es lo más nítido.",
    "Vexmoor Ashcrown",
    "SLUS_007.48"};

void translate(benchmark::State& state, Lang language) {
    set_lang(language);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(T(kTexts[i]));
        // One lookup per iteration, wrapping from index 5 to 0, so the reported time is an average
        // over the six texts.
        i = (i + 1) % std::size(kTexts);
    }
    set_lang(Lang::Spanish);
}
void BM_TSpanish(benchmark::State& state) {
    translate(state, Lang::Spanish);
}
void BM_TEnglish(benchmark::State& state) {
    translate(state, Lang::English);
}
BENCHMARK(BM_TSpanish);
BENCHMARK(BM_TEnglish);

void BM_ParseSettings(benchmark::State& state) {
    std::string text;
    // Six tables of 12 commented keys and one array over several lines, 78 entries in all.
    for (const char* table : {"video", "audio", "disc", "memcard", "comfort", "controller.mouse_camera"}) {
        text += std::string("[") + table + "]\n";
        for (int k = 0; k < 12; ++k)
            text += "key_" + std::to_string(k) + " = \"value " + std::to_string(k) + "\" # comment\n";
        text += "list = [\n  \"a\",\n  \"b\",\n]\n\n";
    }
    for (auto _ : state) benchmark::DoNotOptimize(tl::parse_toml(text));
    // text is the same in every pass, so the total is its size times the iterations.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseSettings);

}  // namespace

BENCHMARK_MAIN();
