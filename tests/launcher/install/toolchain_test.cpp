// Toolchain provisioning: the descriptor's version, the pack search and its depth, a found pack's
// environment, and the download of the pinned archive from a local HTTPS server (success, missing
// file, wrong digest, garbage with a matching digest, wrong layout, an unconfigured digest, cancel).
#include "launcher/install/toolchain.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "install_test_helpers.h"
#include "tests/launcher/support/scratch.h"
#include "tests/launcher/support/tools.h"
#include "launcher/collection/i18n.h"
#include "launcher/install/installer.h"
#include "launcher/platform/environment.h"

namespace fs = std::filesystem;
using test_support::ScratchDir;

namespace {

// The least version the tests hand to find_pack. It is compared number by number from the left, so
// 1.1 passes at its second number and 1.0.13 falls short at its third.
const std::vector<uint32_t> kLeast = {1, 0, 14};

// Matches only the start of a line, because the rest differs from run to run: scratch paths, the
// server's port and digests. Only the lines still held in log_tail are searched.
bool has_line_starting(const Installer::State& state, const std::string& prefix) {
    for (const std::string& line : state.log_tail)
        if (line.starts_with(prefix)) return true;
    return false;
}

TEST(Toolchain, DescriptorVersion) {
    struct Case {
        const char* text;
        std::vector<uint32_t> version;
        bool qualifies;
    };
    // Each row gives the numbers expected from the text and whether they reach kLeast. Text after
    // the numbers is dropped, so "1.0.14-beta" reads as 1, 0, 14 and qualifies. The key is
    // case-sensitive, and text with no readable version yields an empty list.
    const Case kCases[] = {
        {R"({"version": "1.0.14"})", {1, 0, 14}, true},
        {R"({"version":"1.0.14.2"})", {1, 0, 14, 2}, true},
        {R"({"version" : "1.1"})", {1, 1}, true},
        {R"({"version": "2"})", {2}, true},
        {R"({"version": "1.0.14-beta"})", {1, 0, 14}, true},
        {R"({"version": "1.0"})", {1, 0}, false},
        {R"({"version": "1.0.13"})", {1, 0, 13}, false},
        {R"({"version": "0.9.20"})", {0, 9, 20}, false},
        {R"({"version": "beta"})", {}, false},
        {R"({"Version": "1.0.14"})", {}, false},
        {R"({"version": 1.0.14})", {}, false},  // no quote after the colon before the end
        {R"({"version": ")", {}, false},        // the quote is the last character
        {"", {}, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const std::vector<uint32_t> version = descriptor_version(c.text);
        EXPECT_EQ(version, c.version);
        // A version qualifies when it is not less than kLeast. In this comparison a shorter list
        // that matches so far is the lesser one: {1, 0} is below {1, 0, 14}, {1, 0, 14, 2} is
        // above it, and {2} wins at the first number. An empty list is below kLeast, so an
        // unreadable descriptor is refused without a special case.
        EXPECT_EQ(!std::lexicographical_compare(version.begin(), version.end(), kLeast.begin(), kLeast.end()),
                  c.qualifies);
    }
}

TEST(Toolchain, FindPackLooksThreeLevelsDeep) {
    struct Case {
        const char* name;
        const char* pack;  // where the pack lies below the searched folder
        const char* version;
        bool with_cmake;
        bool found;
    };
    // The searched folder counts as the first level, so "a/b" is the third and last one looked at,
    // and a pack in "a/b/c" is not found.
    const Case kCases[] = {
        {"in the folder itself", ".", "1.0.14", true, true},
        {"one level down", "a", "1.0.14", true, true},
        {"two levels down", "a/b", "1.0.14", true, true},
        {"three levels down", "a/b/c", "1.0.14", true, false},
        {"too old", "a", "1.0.13", true, false},
        {"no cmake", "a", "1.0.14", false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        // Appending "." would give a path with an extra last element. Paths compare element by
        // element, so it would not equal the plain folder expected below.
        const fs::path pack = std::string_view(c.pack) == "." ? dir.path() : dir.path() / c.pack;
        install_test::make_pack(pack, c.version);
        if (!c.with_cmake) fs::remove(pack / "bin" / "cmake");
        // The result is the pack's own folder, not the folder the search began in. An empty path
        // means that nothing suitable was found.
        EXPECT_EQ(find_pack(dir.path(), kLeast), c.found ? pack : fs::path());
    }
    // An empty or nonexistent starting folder is an ordinary "not found". An exception here would
    // fail the test.
    EXPECT_EQ(find_pack({}, kLeast), fs::path());
    EXPECT_EQ(find_pack("/nonexistent/quillfer", kLeast), fs::path());
}

TEST(Toolchain, AFoundPackSetsTheChildrensEnvironment) {
    ScratchDir dir;
    const fs::path pack = dir / "pack";
    install_test::make_pack(pack);
    install_test::isolate_toolchain_search(dir.path(), pack);
    const std::string old_path = platform::get_env("PATH").value_or("");
    platform::set_env("PATH", "");  // unset or empty: the new value ends with the separator
    Installer installer;
    const bool ok = installer.ensure_toolchain();
    // The new PATH is read and the old one put back before the first assertion. A failing ASSERT
    // leaves the test at once and would otherwise hand an empty PATH to the tests that follow.
    const std::string path = platform::get_env("PATH").value_or("");
    platform::set_env("PATH", old_path);
    ASSERT_TRUE(ok);
    // The pack's bin folder comes first, then its python folder, then the old value. With an empty
    // old value, only the separator is left at the end.
    EXPECT_EQ(path, (pack / "bin").string() + ":" + (pack / "python").string() + ":");
    EXPECT_EQ(platform::get_env("FERROW_TOOLCHAIN_DIR"), pack.string());
    EXPECT_EQ(platform::get_env("PYTHONUTF8"), "1");
    const Installer::State state = installer.snapshot();
    EXPECT_FLOAT_EQ(state.progress, 0.1f);
    EXPECT_EQ(state.message, T("Herramientas listas"));
    // The whole log is compared, so a pack that is already present must produce exactly this line,
    // with none about the pin or a download.
    EXPECT_EQ(state.log_tail, (std::vector<std::string>{"Toolchain: " + pack.string()}));
}

TEST(Toolchain, CandidateFoldersInOrder) {
    struct Case {
        const char* name;
        const char* pack;  // below the scratch folder; the search's folders are isolated inside it
    };
    // Each row is a place where a pack must be found on its own. The rows also vary the depth
    // below cmake-clang-v1: "1.0.14/p" lies two folders down, "x" one, and the quillfer rows use
    // the folder itself.
    const Case kCases[] = {
        {"local data, ferrow", "localappdata/ferrow/toolchains/cmake-clang-v1/1.0.14/p"},
        {"local data, quillfer", "localappdata/quillfer/toolchains/cmake-clang-v1"},
        {"profile, ferrow", "profile/.local/share/ferrow/toolchains/cmake-clang-v1/x"},
        {"profile, quillfer", "profile/.local/share/quillfer/toolchains/cmake-clang-v1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new scratch folder for each row keeps the pack of one row from satisfying the next.
        ScratchDir dir;
        install_test::isolate_toolchain_search(dir.path(), {});
        install_test::make_pack(dir / c.pack);
        Installer installer;
        ASSERT_TRUE(installer.ensure_toolchain());
        EXPECT_EQ(platform::get_env("FERROW_TOOLCHAIN_DIR"), (dir / c.pack).string());
    }
}

// ---- the download, from a local HTTPS server with its own certificate authority --------------------

class ToolchainDownload : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the tests share one server and one set of certificates.
    // The certificates must exist before the server starts, because their paths are on its command
    // line.
    static void SetUpTestSuite() {
        server_dir_ = new ScratchDir;
        const fs::path dir = server_dir_->path();
        const std::string fixtures = QUILLFER_FIXTURES;
        const test_support::ChildRun certs =
            test_support::run_to_end({"/bin/bash", fixtures + "/release/make_certs.sh", dir.string()});
        ASSERT_EQ(certs.code, 0) << certs.output;
        // the served files: the pack inside one top folder, inside two, and bytes that are no archive
        install_test::make_pack(dir / "src" / "one" / "cmake-clang-v1");
        // The zip script stores names relative to "two", so this archive opens with outer/inner,
        // one folder deeper than the archive made from "one".
        install_test::make_pack(dir / "src" / "two" / "outer" / "inner");
        // These bytes have a digest that can be computed and matched, which lets a test get past
        // the digest check and fail at the unpacking.
        test_support::write_file(dir / "www" / "garbage" / kArchive, std::string(4096, '\x5a'));
        // Names are stored relative to src, so the archive's top folder is whatever lies directly
        // below src. The script creates the output's parent folder itself, since the scenario
        // folders "ok" and "nested" do not exist yet.
        const char* zip =
            "import os, sys, zipfile\n"
            "src, out = sys.argv[1], sys.argv[2]\n"
            "os.makedirs(os.path.dirname(out), exist_ok=True)\n"
            "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    for base, dirs, files in os.walk(src):\n"
            "        for f in files:\n"
            "            p = os.path.join(base, f)\n"
            "            z.write(p, os.path.relpath(p, src))\n";
        test_support::python_output(
            zip, {(dir / "src" / "one").string(), (dir / "www" / "ok" / kArchive).string()});
        test_support::python_output(
            zip, {(dir / "src" / "two").string(), (dir / "www" / "nested" / kArchive).string()});
        // popen hands this line to a shell, hence the single quotes around the scratch paths.
        const std::string command = "/usr/bin/python3 " + fixtures + "/install/file_server.py --root '" +
                                    (dir / "www").string() + "' --cert '" + (dir / "server.pem").string() +
                                    "' --key '" + (dir / "server.key").string() + "' --stop-file '" +
                                    (dir / "stop").string() + "' --lifetime 120";
        server_ = popen(command.c_str(), "r");
        ASSERT_NE(server_, nullptr);
        // The server prints its port first. Reading it blocks until the line arrives, so no test
        // builds a URL before the port is known.
        ASSERT_EQ(std::fscanf(server_, "%d", &port_), 1);
    }
    static void TearDownTestSuite() {
        // The stop file must come first: pclose waits for the server to end, and the file lies in
        // the scratch folder that is deleted last.
        test_support::write_file(server_dir_->path() / "stop", "\n");
        // The stream is still null when the setup stopped before popen, for example because the
        // certificates could not be made.
        if (server_) pclose(server_);
        delete server_dir_;
    }

    // The expected digest comes from the system's sha256sum, not from the launcher's own code. Its
    // output starts with the 64 hex digits, followed by the file name.
    static std::string digest_of(const fs::path& file) {
        return test_support::run_to_end({"/usr/bin/sha256sum", file.string()}).output.substr(0, 64);
    }
    static std::string served(const std::string& scenario) {
        return (server_dir_->path() / "www" / scenario / kArchive).string();
    }
    // The scenario is the name of a folder below www, so one that was never created, such as
    // "missing", asks for a file the server does not have. The port is part of the URL, so call
    // this only after the suite's setup.
    static ToolchainPin pin(const std::string& scenario, const std::string& digest) {
        return {"cmake-clang-v1", "1.0.14",
                "https://127.0.0.1:" + std::to_string(port_) + "/" + scenario + "/" + kArchive, digest,
                (server_dir_->path() / "ca.pem").string()};
    }

    // One name serves for the file on the server, the end of the URL and, with ".part" added, the
    // partial download that the tests look for.
    static constexpr const char* kArchive = "cmake-clang-v1-windows-x64.zip";
    static inline ScratchDir* server_dir_ = nullptr;
    static inline FILE* server_ = nullptr;
    static inline int port_ = 0;
};

TEST_F(ToolchainDownload, FetchedCheckedUnpackedAndFoundAgain) {
    ScratchDir dir;
    install_test::isolate_toolchain_search(dir.path(), {});
    const fs::path download = dir / "localappdata" / "ferrow" / "toolchains" / "cmake-clang-v1";
    {
        // The digest is taken from the served file, so this pin is fully valid. The block ends
        // this installer before the second one starts, which leaves only the files on disk to
        // carry over.
        Installer installer(pin("ok", digest_of(served("ok"))));
        ASSERT_TRUE(installer.ensure_toolchain()) << installer.snapshot().error;
        const Installer::State state = installer.snapshot();
        EXPECT_TRUE(has_line_starting(state, "Toolchain fijado: cmake-clang-v1 1.0.14"));
        EXPECT_TRUE(has_line_starting(state, "Descargando https://127.0.0.1:"));
        EXPECT_TRUE(
            has_line_starting(state, "Toolchain: " + (download / "1.0.14" / "cmake-clang-v1").string()));
        EXPECT_FLOAT_EQ(state.progress, 0.1f);
        // The archive's own top folder is kept below the version folder. That puts the pack two
        // folders below the download folder, still within the depth find_pack searches.
        EXPECT_TRUE(fs::exists(download / "1.0.14" / "cmake-clang-v1" / "python" / "python"));
        EXPECT_FALSE(fs::exists(download / (std::string(kArchive) + ".part")));
        // nothing but the download folder beside it: the unpacking folder is gone
        int entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(download.parent_path())) ++entries;
        EXPECT_EQ(entries, 1);
    }
    // the next run finds it and downloads nothing (a wrong digest would fail a download)
    Installer again(pin("ok", "0"));
    ASSERT_TRUE(again.ensure_toolchain());
    EXPECT_FALSE(has_line_starting(again.snapshot(), "Descargando"));
}

TEST_F(ToolchainDownload, FailuresLeaveNoPackBehind) {
    struct Case {
        const char* name;
        const char* scenario;
        std::string digest;
        std::string error;
        std::string log_prefix;  // a line the log must hold
    };
    const std::string kDigestError =
        T("La descarga de las herramientas llegó dañada o no es la esperada. Vuelve a intentarlo.");
    // The rows fail at successive steps: the transfer, the digest check, the unpacking and the
    // check of the layout. A row that is to fail late needs a matching digest, while "missing" can
    // use "0" because the transfer fails before any digest matters.
    const Case kCases[] = {
        {"missing file", "missing", "0",
         std::string(T("No se pudo descargar el toolchain (sin internet?). Código ")) + "22.",
         "Descargando https"},
        {"wrong digest", "ok", std::string(64, 'a'), kDigestError,
         "SHA-256 esperado " + std::string(64, 'a') + ", recibido " + digest_of(served("ok"))},
        {"unconfigured digest", "ok", default_toolchain_pin().sha256, kDigestError, "SHA-256 esperado "},
        {"garbage with a matching digest", "garbage", digest_of(served("garbage")),
         T("No se pudo descomprimir el toolchain."), "Toolchain fijado"},
        {"pack two folders down", "nested", digest_of(served("nested")),
         T("El toolchain descargado no tiene la forma esperada (python/ y bin/)."), "Toolchain fijado"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        install_test::isolate_toolchain_search(dir.path(), {});
        const fs::path download = dir / "localappdata" / "ferrow" / "toolchains" / "cmake-clang-v1";
        Installer installer(pin(c.scenario, c.digest));
        EXPECT_FALSE(installer.ensure_toolchain());
        const Installer::State state = installer.snapshot();
        // The exact message shows which step refused the download; a plain false would look the
        // same for every row.
        EXPECT_EQ(state.error, c.error);
        EXPECT_TRUE(has_line_starting(state, c.log_prefix)) << testing::PrintToString(state.log_tail);
        EXPECT_EQ(find_pack(dir.path(), kLeast), fs::path());
        EXPECT_FALSE(fs::exists(download.parent_path() / "cmake-clang-v1.unpack"));
        // Wrapped in a string_view to compare the text; two const char* values would compare their
        // addresses.
        if (std::string_view(c.scenario) != "missing") {  // a failed download may leave its file
            EXPECT_FALSE(fs::exists(download / (std::string(kArchive) + ".part")));
        }
    }
}

TEST_F(ToolchainDownload, CancelledBeforehandEndsTheDownloadAtOnce) {
    ScratchDir dir;
    install_test::isolate_toolchain_search(dir.path(), {});
    // This is the same pin that succeeds in the first download test, so only the cancel can make
    // this run fail.
    Installer installer(pin("ok", digest_of(served("ok"))));
    // The request comes before any work has started and must still hold once ensure_toolchain
    // runs. The error then ends in code 1, where a missing file gives 22.
    installer.cancel();
    EXPECT_FALSE(installer.ensure_toolchain());
    EXPECT_EQ(installer.snapshot().error,
              std::string(T("No se pudo descargar el toolchain (sin internet?). Código ")) + "1.");
}

}  // namespace
