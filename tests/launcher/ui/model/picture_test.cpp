// PNG decoding checked against ImageMagick's own RGBA expansion, the cover crop, and date texts checked
// against date(1).
#include "launcher/ui/model/picture.h"

#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

#include "tests/launcher/support/scratch.h"
#include "tests/launcher/support/tools.h"

namespace {

using test_support::run_to_end;
using test_support::ScratchDir;

// ImageMagick's convert itself, not a stand-in that may sit earlier on PATH.
constexpr const char* kConvert = "/usr/bin/convert";

// Converts char by char, so a byte that a signed char holds as -1 becomes 255 and compares equal
// to the decoder's output.
std::vector<uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// ImageMagick both creates each file and decodes it again to raw pixels, so no expected pixels are
// written by hand. The png:color-type define forces the stored layout, which could otherwise be
// chosen from the picture's content.
TEST(LoadPng, ExpandsEveryColourTypeToRgbaAsImageMagickDoes) {
    struct Case {
        const char* name;
        std::vector<std::string> make;  // convert arguments before the output file
    };
    // 8-bit colours only, so that the 16-bit file holds values both decoders reduce alike
    const Case kCases[] = {
        {"grey", {"-size", "5x3", "gradient:black-white", "-depth", "8", "-define", "png:color-type=0"}},
        {"grey with alpha",
         {"-size", "4x3", "gradient:gray20-gray90", "-depth", "8", "-alpha", "set", "-channel", "A",
          "-evaluate", "set", "40%", "+channel", "-define", "png:color-type=4"}},
        {"rgb", {"-size", "6x2", "gradient:red-blue", "-depth", "8", "-define", "png:color-type=2"}},
        {"palette",
         {"-size", "3x3", "xc:orange", "-fill", "navy", "-draw", "point 1,1", "-define", "png:color-type=3"}},
        {"rgba",
         {"-size", "3x2", "gradient:#ff000080-#00ff00ff", "-depth", "8", "-define", "png:color-type=6"}},
        {"rgba, 16 bits",
         {"-size", "3x2", "xc:#336699", "-depth", "16", "-define", "png:bit-depth=16", "-define",
          "png:color-type=6"}},
        {"1 x 1", {"-size", "1x1", "xc:#102030"}},
    };
    ScratchDir dir;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string png = (dir / "in.png").string();
        // The program comes first and the output path last, with the case's own arguments in
        // between, as convert expects.
        std::vector<std::string> argv = {kConvert};
        argv.insert(argv.end(), c.make.begin(), c.make.end());
        argv.push_back(png);
        // Stops here on failure, because in.png is reused and could still hold the previous case's
        // picture.
        ASSERT_EQ(run_to_end(argv).code, 0);
        // The rgba:- target writes bare pixels to standard output, four bytes each and without a
        // header. The depth of 8 brings the 16-bit case down to one byte per channel.
        const test_support::ChildRun expected = run_to_end({kConvert, png, "-depth", "8", "rgba:-"});
        ASSERT_EQ(expected.code, 0);

        Image image;
        ASSERT_TRUE(load_png(png, image));
        // The raw output carries no dimensions, so they are checked through the byte count: 5 x 3
        // pixels need 60 bytes. Widening before the multiplication keeps the product out of int.
        EXPECT_EQ(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4,
                  expected.output.size());
        EXPECT_EQ(image.pixels, bytes_of(expected.output));
    }
}

TEST(LoadPng, FailureLeavesTheImageAsItWas) {
    ScratchDir dir;
    const std::string png = (dir / "good.png").string();
    ASSERT_EQ(run_to_end({kConvert, "-size", "8x8", "xc:red", png}).code, 0);
    const std::string whole = test_support::read_file(png);
    // Half of a valid file still starts with a proper PNG signature, so the decoder gets past the
    // first check and has to fail later.
    test_support::write_file(dir / "cut.png", whole.substr(0, whole.size() / 2));
    test_support::write_file(dir / "text.png", "not a picture");
    test_support::write_file(dir / "empty.png", "");
    // A folder with a picture's name exists on disk but has no bytes to decode, unlike
    // missing.png, which is not there at all.
    std::filesystem::create_directory(dir / "folder.png");

    // Four different bytes and a 1 x 1 size make a partial write, a clear or a swap visible after
    // the failed load.
    const Image before{{1, 2, 3, 4}, 1, 1};
    for (const char* name : {"cut.png", "text.png", "empty.png", "folder.png", "missing.png"}) {
        SCOPED_TRACE(name);
        Image image = before;
        EXPECT_FALSE(load_png(dir / name, image));
        EXPECT_EQ(image.pixels, before.pixels);
        EXPECT_EQ(image.width, 1);
        EXPECT_EQ(image.height, 1);
    }
    // The signature takes 8 bytes and the header chunk 25, so 40 bytes end inside the start of the
    // next chunk. This goes straight to the in-memory decoder, without a file.
    const std::vector<uint8_t> cut = bytes_of(whole.substr(0, 40));
    Image image = before;
    EXPECT_FALSE(decode_png(cut, image));
    EXPECT_EQ(image.pixels, before.pixels);

    // found by fuzzing: an empty image-data chunk before any image data (stb copied it to a null buffer),
    // and a chunk claiming far more bytes than the file holds (stb asked for 2 GiB)
    for (const char* name : {"empty-first-idat.png", "oversized-chunk.png"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes =
            bytes_of(test_support::read_file(std::string(QUILLFER_FIXTURES) + "/pictures/" + name));
        // Without this check, a missing fixture read as empty could make decode_png fail for the
        // wrong reason and the test would still pass.
        ASSERT_FALSE(bytes.empty());
        EXPECT_FALSE(decode_png(bytes, image));
        EXPECT_EQ(image.pixels, before.pixels);
    }
}

// The visible share is the ratio of the two aspects, centred. A 400 x 100 rectangle over a square
// picture shows a quarter of its height, so v runs from 0.375 to 0.625. An empty side has no
// aspect, and the full texture is returned.
TEST(CoverUv, CropsTheLongerSideEquallyOnBothEnds) {
    struct Case {
        const char* name;
        float rect_w, rect_h, tex_w, tex_h;
        CoverUv uv;
    };
    const Case kCases[] = {
        {"same aspect", 320, 180, 640, 360, {0, 0, 1, 1}},
        {"1 x 1 picture fills a wide rectangle", 400, 100, 1, 1, {0, 0.375f, 1, 0.625f}},
        {"wider picture loses left and right", 100, 100, 200, 100, {0.25f, 0, 0.75f, 1}},
        {"taller picture loses top and bottom", 200, 100, 100, 100, {0, 0.25f, 1, 0.75f}},
        {"empty rectangle", 0, 100, 10, 10, {0, 0, 1, 1}},
        {"empty texture", 10, 10, 0, 0, {0, 0, 1, 1}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const CoverUv uv = cover_uv(c.rect_w, c.rect_h, c.tex_w, c.tex_h);
        EXPECT_FLOAT_EQ(uv.u0, c.uv.u0);
        EXPECT_FLOAT_EQ(uv.v0, c.uv.v0);
        EXPECT_FLOAT_EQ(uv.u1, c.uv.u1);
        EXPECT_FLOAT_EQ(uv.v1, c.uv.v1);
    }
}

// In these TZ strings the sign counts westwards, so "<-03>3" is three hours behind UTC and
// "<+0530>-5:30" is ahead. There 946684799, one second before 2000 in UTC, already reads
// 01/01/2000 05:29.
TEST(DateText, MatchesDateInAFixedTimeZone) {
    struct Case {
        const char* tz;
        int64_t time;
        const char* format;
    };
    const Case kCases[] = {
        {"UTC0", 1700000000, "%d-%m-%Y %H:%M"},
        {"<-03>3", 1700000000, "Último: %d-%m-%Y %H:%M"},
        {"<+0530>-5:30", 946684799, "Last: %m/%d/%Y %H:%M"},
        {"UTC0", 0, "%Y-%m-%d %H:%M:%S"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.tz);
        // TZ belongs to the whole process, and tzset makes the C library read the new value before
        // date_text runs.
        setenv("TZ", c.tz, 1);
        tzset();
        // The child gets the zone through env, so date(1) works from the same rule as the code
        // under test.
        const test_support::ChildRun date =
            run_to_end({"/usr/bin/env", std::string("TZ=") + c.tz, "date", "-d", "@" + std::to_string(c.time),
                        std::string("+") + c.format});
        ASSERT_EQ(date.code, 0);
        // date(1) ends its output with a newline, which date_text does not add.
        EXPECT_EQ(date_text(c.time, c.format) + "\n", date.output);
    }
    // Later tests in this process must not inherit the last case's zone.
    unsetenv("TZ");
    tzset();
    EXPECT_EQ(date_text(0, ""), "");
}

}  // namespace
