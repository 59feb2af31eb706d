// The reason of a failure as the player reads it: the common ones in the interface language, any other
// in the system's words with its number.
#include "launcher/collection/error_reason.h"

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "launcher/collection/i18n.h"
#include "tests/launcher/support/scratch.h"

namespace {

// Runs error codes through error_reason and compares the returned text with literals, first for
// codes that have a translated reason, then for codes that fall back to the system's message, then
// for an error filled in by a real filesystem call. The language is shared state outside the
// fixture, so TearDown puts Spanish back after each test. FromARealCall sets no language and
// relies on Spanish being in force.
class ErrorReason : public ::testing::Test {
protected:
    void TearDown() override { set_lang(Lang::Spanish); }
};

TEST_F(ErrorReason, CommonReasonsInBothLanguages) {
    struct Case {
        std::error_code error;
        const char* spanish;
        const char* english;
    };
    // EDQUOT has no std::errc name, so its code is built from the errno number in the generic
    // category. Different codes may share one text: EACCES and EPERM both read "permission
    // denied", and EBUSY reads like ETXTBSY.
    const Case kCases[] = {
        {std::make_error_code(std::errc::no_space_on_device), "el disco está lleno", "the disk is full"},
        {std::error_code(EDQUOT, std::generic_category()), "se agotó tu cuota de espacio en el disco",
         "your disk quota is used up"},
        {std::make_error_code(std::errc::read_only_file_system), "el disco es de solo lectura",
         "the disk is read-only"},
        {std::make_error_code(std::errc::permission_denied), "permiso denegado", "permission denied"},
        {std::make_error_code(std::errc::operation_not_permitted), "permiso denegado", "permission denied"},
        {std::make_error_code(std::errc::no_such_file_or_directory), "no existe el archivo o la carpeta",
         "the file or folder does not exist"},
        {std::make_error_code(std::errc::filename_too_long), "el nombre es demasiado largo",
         "the name is too long"},
        {std::make_error_code(std::errc::io_error), "error de entrada/salida", "input/output error"},
        {std::make_error_code(std::errc::too_many_files_open), "hay demasiados archivos abiertos",
         "too many files are open"},
        {std::make_error_code(std::errc::too_many_files_open_in_system), "hay demasiados archivos abiertos",
         "too many files are open"},
        {std::make_error_code(std::errc::text_file_busy), "el archivo está en uso", "the file is in use"},
        {std::make_error_code(std::errc::device_or_resource_busy), "el archivo está en uso",
         "the file is in use"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.error.message());
        set_lang(Lang::Spanish);
        EXPECT_EQ(error_reason(c.error), c.spanish);
        set_lang(Lang::English);
        EXPECT_EQ(error_reason(c.error), c.english);
    }
}

// Any other reason keeps the system's text, which the number after it lets a player look up.
TEST_F(ErrorReason, OtherReasonsKeepTheSystemsTextAndNumber) {
    struct Case {
        std::error_code error;
        const char* text;
    };
    // The texts and numbers are those of Linux errno values with untranslated system messages. The
    // same string is expected in both languages, so the fallback does not follow the interface
    // language.
    const Case kCases[] = {
        {std::make_error_code(std::errc::is_a_directory), "Is a directory (error 21)"},
        {std::make_error_code(std::errc::file_too_large), "File too large (error 27)"},
        {std::error_code(123, std::generic_category()), "No medium found (error 123)"},
    };
    for (const Lang lang : {Lang::Spanish, Lang::English}) {
        set_lang(lang);
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(error_reason(c.error), c.text);
        }
    }
}

// What a real failed call reports comes out the same way, whichever category carries it.
TEST_F(ErrorReason, FromARealCall) {
    test_support::ScratchDir dir;
    // The error_code overload of file_size reports the missing file here instead of throwing, and
    // its return value carries nothing useful.
    std::error_code error;
    (void)std::filesystem::file_size(dir / "missing", error);
    EXPECT_EQ(error_reason(error), "no existe el archivo o la carpeta");
    // The same ENOENT in the system category must match too, so a lookup cannot depend on the
    // category object alone.
    EXPECT_EQ(error_reason(std::error_code(ENOENT, std::system_category())),
              "no existe el archivo o la carpeta");
}

}  // namespace
