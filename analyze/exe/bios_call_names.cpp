// The three BIOS dispatch tables, indexed by the function number passed in $t1. An empty entry is a
// number without a known function; some functions sit under several numbers.
#include "analyze/exe/bios_call_names.h"

#include <array>

namespace Quillfer::Analysis {
namespace {

// four names a row, as the vector numbers in the comments count them
// clang-format off
constexpr std::array<std::string_view, 160> kA0 = {
    /* 00 */ "FileOpen", "FileSeek", "FileRead", "FileWrite",
    /* 04 */ "FileClose", "FileIoctl", "exit", "FileGetDeviceFlag",
    /* 08 */ "FileGetc", "FilePutc", "todigit", "atof",
    /* 0C */ "strtoul", "strtol", "abs", "labs",
    /* 10 */ "atoi", "atol", "atob", "setjmp",
    /* 14 */ "longjmp", "strcat", "strncat", "strcmp",
    /* 18 */ "strncmp", "strcpy", "strncpy", "strlen",
    /* 1C */ "index", "rindex", "strchr", "strrchr",
    /* 20 */ "strpbrk", "strspn", "strcspn", "strtok",
    /* 24 */ "strstr", "toupper", "tolower", "bcopy",
    /* 28 */ "bzero", "bcmp", "memcpy", "memset",
    /* 2C */ "memmove", "memcmp", "memchr", "rand",
    /* 30 */ "srand", "qsort", "strtod", "malloc",
    /* 34 */ "free", "lsearch", "bsearch", "calloc",
    /* 38 */ "realloc", "InitHeap", "SystemErrorExit", "std_in_getchar",
    /* 3C */ "std_out_putchar", "std_in_gets", "std_out_puts", "printf",
    /* 40 */ "SystemErrorUnresolvedException", "LoadExeHeader", "LoadExeFile", "DoExecute",
    /* 44 */ "FlushCache", "init_a0_b0_c0_vectors", "GPU_dw", "gpu_send_dma",
    /* 48 */ "SendGP1Command", "GPU_cw", "GPU_cwp", "send_gpu_linked_list",
    /* 4C */ "gpu_abort_dma", "GetGPUStatus", "gpu_sync", "SystemError",
    /* 50 */ "SystemError", "LoadAndExecute", "SystemError", "SystemError",
    /* 54 */ "CdInit", "_bu_init", "CdRemove", "",
    /* 58 */ "", "", "", "dev_tty_init",
    /* 5C */ "dev_tty_open", "dev_tty_in_out", "dev_tty_ioctl", "dev_cd_open",
    /* 60 */ "dev_cd_read", "dev_cd_close", "dev_cd_firstfile", "dev_cd_nextfile",
    /* 64 */ "dev_cd_chdir", "dev_card_open", "dev_card_read", "dev_card_write",
    /* 68 */ "dev_card_close", "dev_card_firstfile", "dev_card_nextfile", "dev_card_erase",
    /* 6C */ "dev_card_undelete", "dev_card_format", "dev_card_rename", "card_clear_error",
    /* 70 */ "_bu_init", "CdInit", "CdRemove", "",
    /* 74 */ "", "", "", "",
    /* 78 */ "CdAsyncSeekL", "", "", "",
    /* 7C */ "CdAsyncGetStatus", "", "CdAsyncReadSector", "",
    /* 80 */ "", "CdAsyncSetMode", "", "",
    /* 84 */ "", "", "", "",
    /* 88 */ "", "", "", "",
    /* 8C */ "", "", "", "",
    /* 90 */ "CdromIoIrqFunc1", "CdromDmaIrqFunc1", "CdromIoIrqFunc2", "CdromDmaIrqFunc2",
    /* 94 */ "CdromGetInt5errCode", "CdInitSubFunc", "AddCDROMDevice", "AddMemCardDevice",
    /* 98 */ "AddDuartTtyDevice", "AddDummyTtyDevice", "SystemError", "SystemError",
    /* 9C */ "SetConf", "GetConf", "SetCdromIrqAutoAbort", "SetMemSize",
};
// The size compared here is the declared one. An initializer too many does not compile, but one
// too few still passes: every later name then moves down a number and the last slot becomes an
// empty view. When editing a row, keep four entries in it and check that the numbers at the row
// starts still hold.
static_assert(kA0.size() == 0xA0);

// Entries 0x32 to 0x3B repeat the first ten names of kA0 in the same order, so FileOpen is number
// 0x00 there and 0x32 here. The empty strings hold their places: without the one at 0x11, InitPad
// would answer to 0x11 instead of 0x12.
constexpr std::array<std::string_view, 94> kB0 = {
    /* 00 */ "alloc_kernel_memory", "free_kernel_memory", "init_timer", "get_timer",
    /* 04 */ "enable_timer_irq", "disable_timer_irq", "restart_timer", "DeliverEvent",
    /* 08 */ "OpenEvent", "CloseEvent", "WaitEvent", "TestEvent",
    /* 0C */ "EnableEvent", "DisableEvent", "OpenThread", "CloseThread",
    /* 10 */ "ChangeThread", "", "InitPad", "StartPad",
    /* 14 */ "StopPad", "OutdatedPadInitAndStart", "OutdatedPadGetButtons", "ReturnFromException",
    /* 18 */ "SetDefaultExitFromException", "SetCustomExitFromException", "", "",
    /* 1C */ "", "", "", "",
    /* 20 */ "UnDeliverEvent", "", "", "",
    /* 24 */ "", "", "", "",
    /* 28 */ "", "", "", "",
    /* 2C */ "", "", "", "",
    /* 30 */ "", "", "FileOpen", "FileSeek",
    /* 34 */ "FileRead", "FileWrite", "FileClose", "FileIoctl",
    /* 38 */ "exit", "FileGetDeviceFlag", "FileGetc", "FilePutc",
    /* 3C */ "std_in_getchar", "std_out_putchar", "std_in_gets", "std_out_puts",
    /* 40 */ "chdir", "FormatDevice", "firstfile", "nextfile",
    /* 44 */ "FileRename", "FileDelete", "FileUndelete", "AddDevice",
    /* 48 */ "RemoveDevice", "PrintInstalledDevices", "InitCard", "StartCard",
    /* 4C */ "StopCard", "_card_info_subfunc", "_card_write", "_card_read",
    /* 50 */ "_new_card", "Krom2RawAdd", "SystemError", "Krom2Offset",
    /* 54 */ "GetLastError", "GetLastFileError", "GetC0Table", "GetB0Table",
    /* 58 */ "get_bu_callback_port", "testdevice", "SystemError", "ChangeClearPad",
    /* 5C */ "get_card_status", "wait_card_status",
};
// 23 full rows and a last row of two make 23 * 4 + 2 = 94 = 0x5E entries, so the highest number
// with a slot is 0x5D, wait_card_status.
static_assert(kB0.size() == 0x5E);

// A name may recur within one table too: SystemError sits at 0x0B and at 0x14. Numbers 0x0E to
// 0x11 are unnamed and keep InstallDevices at 0x12.
constexpr std::array<std::string_view, 30> kC0 = {
    /* 00 */ "EnqueueTimerAndVblankIrqs", "EnqueueSyscallHandler", "SysEnqIntRP", "SysDeqIntRP",
    /* 04 */ "get_free_EvCB_slot", "get_free_TCB_slot", "ExceptionHandler", "InstallExceptionHandlers",
    /* 08 */ "SysInitMemory", "SysInitKernelVariables", "ChangeClearRCnt", "SystemError",
    /* 0C */ "InitDefInt", "SetIrqAutoAck", "", "",
    /* 10 */ "", "", "InstallDevices", "FlushStdInOutPut",
    /* 14 */ "SystemError", "tty_cdevinput", "tty_cdevscan", "tty_circgetc",
    /* 18 */ "tty_circputc", "ioabort", "set_card_find_mode", "KernelRedirect",
    /* 1C */ "AdjustA0Table", "get_card_find_mode",
};
// Seven full rows and two more names give 7 * 4 + 2 = 30 = 0x1E, which ends the table at 0x1D.
static_assert(kC0.size() == 0x1E);
// clang-format on
template <std::size_t N>
std::string_view lookup(const std::array<std::string_view, N>& table, std::uint32_t number) {
    // The array's operator[] does no bounds check, so the comparison must come first. The number
    // is unsigned, so one test covers the whole range: 0x5D is the last index read from kB0, and
    // 0x5E already yields the empty view.
    return number < table.size() ? table[number] : std::string_view{};
}

}  // namespace

// The returned view points at a string literal, so it stays valid for the whole run and needs no
// copy. Test it with empty() rather than by its data pointer, which is null for a number past the
// table but not for an empty entry inside it. A name does not lead back to one vector and number,
// since several pairs share names.
std::string_view bios_call_name(std::uint32_t vector, std::uint32_t number) {
    switch (vector) {
        // The vector is matched as the exact value, not as an index or a masked address:
        // 0x800000A0 would fall to the default case, so a caller holding such a mirror has to
        // reduce it first.
        case 0xA0:
            return lookup(kA0, number);
        case 0xB0:
            return lookup(kB0, number);
        case 0xC0:
            return lookup(kC0, number);
        // An unknown vector gives the same empty result as an unnamed number, so the caller cannot
        // tell the two apart from the return value.
        default:
            return {};
    }
}

}  // namespace Quillfer::Analysis
