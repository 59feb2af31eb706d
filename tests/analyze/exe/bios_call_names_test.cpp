// The BIOS dispatch names against the published lists: every number of each vector once, unnamed numbers
// and everything outside the three tables empty.
#include "analyze/exe/bios_call_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <span>
#include <string_view>

namespace Quillfer::Analysis {
namespace {

// The lists as published: a number or a range of numbers with its name, "" for numbers without one.
struct Entry {
    // Both ends are included and are equal for a single number; {0x57, 0x5A} stands for the four
    // numbers 0x57 to 0x5A. The test loops while n <= last, so last must stay below 0xFFFFFFFF or
    // the loop would never end.
    std::uint32_t first, last;
    // An empty name is an expected result and is compared like any other, so a name returned for
    // an unnamed number fails the test.
    std::string_view name;
};

// Names may repeat, numbers may not. CdInit, _bu_init and CdRemove stand at 0x54, 0x55 and 0x56
// and again from 0x70, but there _bu_init comes before CdInit, so the second group is no plain
// copy of the first.
const Entry kA0Expected[] = {
    {0x00, 0x00, "FileOpen"},
    {0x01, 0x01, "FileSeek"},
    {0x02, 0x02, "FileRead"},
    {0x03, 0x03, "FileWrite"},
    {0x04, 0x04, "FileClose"},
    {0x05, 0x05, "FileIoctl"},
    {0x06, 0x06, "exit"},
    {0x07, 0x07, "FileGetDeviceFlag"},
    {0x08, 0x08, "FileGetc"},
    {0x09, 0x09, "FilePutc"},
    {0x0A, 0x0A, "todigit"},
    {0x0B, 0x0B, "atof"},
    {0x0C, 0x0C, "strtoul"},
    {0x0D, 0x0D, "strtol"},
    {0x0E, 0x0E, "abs"},
    {0x0F, 0x0F, "labs"},
    {0x10, 0x10, "atoi"},
    {0x11, 0x11, "atol"},
    {0x12, 0x12, "atob"},
    {0x13, 0x13, "setjmp"},
    {0x14, 0x14, "longjmp"},
    {0x15, 0x15, "strcat"},
    {0x16, 0x16, "strncat"},
    {0x17, 0x17, "strcmp"},
    {0x18, 0x18, "strncmp"},
    {0x19, 0x19, "strcpy"},
    {0x1A, 0x1A, "strncpy"},
    {0x1B, 0x1B, "strlen"},
    {0x1C, 0x1C, "index"},
    {0x1D, 0x1D, "rindex"},
    {0x1E, 0x1E, "strchr"},
    {0x1F, 0x1F, "strrchr"},
    {0x20, 0x20, "strpbrk"},
    {0x21, 0x21, "strspn"},
    {0x22, 0x22, "strcspn"},
    {0x23, 0x23, "strtok"},
    {0x24, 0x24, "strstr"},
    {0x25, 0x25, "toupper"},
    {0x26, 0x26, "tolower"},
    {0x27, 0x27, "bcopy"},
    {0x28, 0x28, "bzero"},
    {0x29, 0x29, "bcmp"},
    {0x2A, 0x2A, "memcpy"},
    {0x2B, 0x2B, "memset"},
    {0x2C, 0x2C, "memmove"},
    {0x2D, 0x2D, "memcmp"},
    {0x2E, 0x2E, "memchr"},
    {0x2F, 0x2F, "rand"},
    {0x30, 0x30, "srand"},
    {0x31, 0x31, "qsort"},
    {0x32, 0x32, "strtod"},
    {0x33, 0x33, "malloc"},
    {0x34, 0x34, "free"},
    {0x35, 0x35, "lsearch"},
    {0x36, 0x36, "bsearch"},
    {0x37, 0x37, "calloc"},
    {0x38, 0x38, "realloc"},
    {0x39, 0x39, "InitHeap"},
    {0x3A, 0x3A, "SystemErrorExit"},
    {0x3B, 0x3B, "std_in_getchar"},
    {0x3C, 0x3C, "std_out_putchar"},
    {0x3D, 0x3D, "std_in_gets"},
    {0x3E, 0x3E, "std_out_puts"},
    {0x3F, 0x3F, "printf"},
    {0x40, 0x40, "SystemErrorUnresolvedException"},
    {0x41, 0x41, "LoadExeHeader"},
    {0x42, 0x42, "LoadExeFile"},
    {0x43, 0x43, "DoExecute"},
    {0x44, 0x44, "FlushCache"},
    {0x45, 0x45, "init_a0_b0_c0_vectors"},
    {0x46, 0x46, "GPU_dw"},
    {0x47, 0x47, "gpu_send_dma"},
    {0x48, 0x48, "SendGP1Command"},
    {0x49, 0x49, "GPU_cw"},
    {0x4A, 0x4A, "GPU_cwp"},
    {0x4B, 0x4B, "send_gpu_linked_list"},
    {0x4C, 0x4C, "gpu_abort_dma"},
    {0x4D, 0x4D, "GetGPUStatus"},
    {0x4E, 0x4E, "gpu_sync"},
    {0x4F, 0x4F, "SystemError"},
    {0x50, 0x50, "SystemError"},
    {0x51, 0x51, "LoadAndExecute"},
    {0x52, 0x52, "SystemError"},
    {0x53, 0x53, "SystemError"},
    {0x54, 0x54, "CdInit"},
    {0x55, 0x55, "_bu_init"},
    {0x56, 0x56, "CdRemove"},
    {0x57, 0x5A, ""},
    {0x5B, 0x5B, "dev_tty_init"},
    {0x5C, 0x5C, "dev_tty_open"},
    {0x5D, 0x5D, "dev_tty_in_out"},
    {0x5E, 0x5E, "dev_tty_ioctl"},
    {0x5F, 0x5F, "dev_cd_open"},
    {0x60, 0x60, "dev_cd_read"},
    {0x61, 0x61, "dev_cd_close"},
    {0x62, 0x62, "dev_cd_firstfile"},
    {0x63, 0x63, "dev_cd_nextfile"},
    {0x64, 0x64, "dev_cd_chdir"},
    {0x65, 0x65, "dev_card_open"},
    {0x66, 0x66, "dev_card_read"},
    {0x67, 0x67, "dev_card_write"},
    {0x68, 0x68, "dev_card_close"},
    {0x69, 0x69, "dev_card_firstfile"},
    {0x6A, 0x6A, "dev_card_nextfile"},
    {0x6B, 0x6B, "dev_card_erase"},
    {0x6C, 0x6C, "dev_card_undelete"},
    {0x6D, 0x6D, "dev_card_format"},
    {0x6E, 0x6E, "dev_card_rename"},
    {0x6F, 0x6F, "card_clear_error"},
    {0x70, 0x70, "_bu_init"},
    {0x71, 0x71, "CdInit"},
    {0x72, 0x72, "CdRemove"},
    {0x73, 0x77, ""},
    {0x78, 0x78, "CdAsyncSeekL"},
    {0x79, 0x7B, ""},
    {0x7C, 0x7C, "CdAsyncGetStatus"},
    {0x7D, 0x7D, ""},
    {0x7E, 0x7E, "CdAsyncReadSector"},
    {0x7F, 0x80, ""},
    {0x81, 0x81, "CdAsyncSetMode"},
    {0x82, 0x8F, ""},
    {0x90, 0x90, "CdromIoIrqFunc1"},
    {0x91, 0x91, "CdromDmaIrqFunc1"},
    {0x92, 0x92, "CdromIoIrqFunc2"},
    {0x93, 0x93, "CdromDmaIrqFunc2"},
    {0x94, 0x94, "CdromGetInt5errCode"},
    {0x95, 0x95, "CdInitSubFunc"},
    {0x96, 0x96, "AddCDROMDevice"},
    {0x97, 0x97, "AddMemCardDevice"},
    {0x98, 0x98, "AddDuartTtyDevice"},
    {0x99, 0x99, "AddDummyTtyDevice"},
    {0x9A, 0x9A, "SystemError"},
    {0x9B, 0x9B, "SystemError"},
    {0x9C, 0x9C, "SetConf"},
    {0x9D, 0x9D, "GetConf"},
    {0x9E, 0x9E, "SetCdromIrqAutoAbort"},
    {0x9F, 0x9F, "SetMemSize"},
};
// The file calls from 0x32 to 0x3B repeat the first ten names of the A0 list in the same order,
// 0x32 higher. The four std_in and std_out names after them are only one number higher than in the
// A0 list: std_in_getchar is 0x3B there and 0x3C here.
const Entry kB0Expected[] = {
    {0x00, 0x00, "alloc_kernel_memory"},
    {0x01, 0x01, "free_kernel_memory"},
    {0x02, 0x02, "init_timer"},
    {0x03, 0x03, "get_timer"},
    {0x04, 0x04, "enable_timer_irq"},
    {0x05, 0x05, "disable_timer_irq"},
    {0x06, 0x06, "restart_timer"},
    {0x07, 0x07, "DeliverEvent"},
    {0x08, 0x08, "OpenEvent"},
    {0x09, 0x09, "CloseEvent"},
    {0x0A, 0x0A, "WaitEvent"},
    {0x0B, 0x0B, "TestEvent"},
    {0x0C, 0x0C, "EnableEvent"},
    {0x0D, 0x0D, "DisableEvent"},
    {0x0E, 0x0E, "OpenThread"},
    {0x0F, 0x0F, "CloseThread"},
    {0x10, 0x10, "ChangeThread"},
    {0x11, 0x11, ""},
    {0x12, 0x12, "InitPad"},
    {0x13, 0x13, "StartPad"},
    {0x14, 0x14, "StopPad"},
    {0x15, 0x15, "OutdatedPadInitAndStart"},
    {0x16, 0x16, "OutdatedPadGetButtons"},
    {0x17, 0x17, "ReturnFromException"},
    {0x18, 0x18, "SetDefaultExitFromException"},
    {0x19, 0x19, "SetCustomExitFromException"},
    {0x1A, 0x1F, ""},
    {0x20, 0x20, "UnDeliverEvent"},
    {0x21, 0x31, ""},
    {0x32, 0x32, "FileOpen"},
    {0x33, 0x33, "FileSeek"},
    {0x34, 0x34, "FileRead"},
    {0x35, 0x35, "FileWrite"},
    {0x36, 0x36, "FileClose"},
    {0x37, 0x37, "FileIoctl"},
    {0x38, 0x38, "exit"},
    {0x39, 0x39, "FileGetDeviceFlag"},
    {0x3A, 0x3A, "FileGetc"},
    {0x3B, 0x3B, "FilePutc"},
    {0x3C, 0x3C, "std_in_getchar"},
    {0x3D, 0x3D, "std_out_putchar"},
    {0x3E, 0x3E, "std_in_gets"},
    {0x3F, 0x3F, "std_out_puts"},
    {0x40, 0x40, "chdir"},
    {0x41, 0x41, "FormatDevice"},
    {0x42, 0x42, "firstfile"},
    {0x43, 0x43, "nextfile"},
    {0x44, 0x44, "FileRename"},
    {0x45, 0x45, "FileDelete"},
    {0x46, 0x46, "FileUndelete"},
    {0x47, 0x47, "AddDevice"},
    {0x48, 0x48, "RemoveDevice"},
    {0x49, 0x49, "PrintInstalledDevices"},
    {0x4A, 0x4A, "InitCard"},
    {0x4B, 0x4B, "StartCard"},
    {0x4C, 0x4C, "StopCard"},
    {0x4D, 0x4D, "_card_info_subfunc"},
    {0x4E, 0x4E, "_card_write"},
    {0x4F, 0x4F, "_card_read"},
    {0x50, 0x50, "_new_card"},
    {0x51, 0x51, "Krom2RawAdd"},
    {0x52, 0x52, "SystemError"},
    {0x53, 0x53, "Krom2Offset"},
    {0x54, 0x54, "GetLastError"},
    {0x55, 0x55, "GetLastFileError"},
    {0x56, 0x56, "GetC0Table"},
    {0x57, 0x57, "GetB0Table"},
    {0x58, 0x58, "get_bu_callback_port"},
    {0x59, 0x59, "testdevice"},
    {0x5A, 0x5A, "SystemError"},
    {0x5B, 0x5B, "ChangeClearPad"},
    {0x5C, 0x5C, "get_card_status"},
    {0x5D, 0x5D, "wait_card_status"},
};
// The shortest list, with a single gap from 0x0E to 0x11. SystemError stands at both 0x0B and
// 0x14.
const Entry kC0Expected[] = {
    {0x00, 0x00, "EnqueueTimerAndVblankIrqs"},
    {0x01, 0x01, "EnqueueSyscallHandler"},
    {0x02, 0x02, "SysEnqIntRP"},
    {0x03, 0x03, "SysDeqIntRP"},
    {0x04, 0x04, "get_free_EvCB_slot"},
    {0x05, 0x05, "get_free_TCB_slot"},
    {0x06, 0x06, "ExceptionHandler"},
    {0x07, 0x07, "InstallExceptionHandlers"},
    {0x08, 0x08, "SysInitMemory"},
    {0x09, 0x09, "SysInitKernelVariables"},
    {0x0A, 0x0A, "ChangeClearRCnt"},
    {0x0B, 0x0B, "SystemError"},
    {0x0C, 0x0C, "InitDefInt"},
    {0x0D, 0x0D, "SetIrqAutoAck"},
    {0x0E, 0x11, ""},
    {0x12, 0x12, "InstallDevices"},
    {0x13, 0x13, "FlushStdInOutPut"},
    {0x14, 0x14, "SystemError"},
    {0x15, 0x15, "tty_cdevinput"},
    {0x16, 0x16, "tty_cdevscan"},
    {0x17, 0x17, "tty_circgetc"},
    {0x18, 0x18, "tty_circputc"},
    {0x19, 0x19, "ioabort"},
    {0x1A, 0x1A, "set_card_find_mode"},
    {0x1B, 0x1B, "KernelRedirect"},
    {0x1C, 0x1C, "AdjustA0Table"},
    {0x1D, 0x1D, "get_card_find_mode"},
};
// Holds the size of a table apart from its list, so an entry lost from the list shows as a
// mismatch and does not quietly shrink what is tested.
struct Vector {
    std::uint32_t vector;
    std::uint32_t count;  // numbers 0 .. count - 1
    // A view of one of the constant arrays above, which live as long as the program, so nothing is
    // copied.
    std::span<const Entry> entries;
};

// Walks each list number by number, compares every name, then proves the list complete and probes
// beyond its end.
TEST(BiosCallNames, EveryNumberOfEveryVectorMatchesItsList) {
    // In the first row 0xA0 is both the vector and, by coincidence, the count: 160 numbers, 0x00
    // to 0x9F. The others have 94 numbers, up to 0x5D, and 30, up to 0x1D.
    const Vector kVectors[] = {
        {0xA0, 0xA0, kA0Expected},
        {0xB0, 0x5E, kB0Expected},
        {0xC0, 0x1E, kC0Expected},
    };
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(testing::Message() << "vector 0x" << std::hex << v.vector);
        // Collects the numbers seen for this vector. It is ordered, so its last element is the
        // highest number.
        std::set<std::uint32_t> listed;
        for (const Entry& e : v.entries) {
            for (std::uint32_t n = e.first; n <= e.last; ++n) {
                SCOPED_TRACE(testing::Message() << "number 0x" << std::hex << n);
                // insert reports false in second when the number is already there, which catches
                // overlapping ranges, for example one ending at 0x5A and another starting there.
                EXPECT_TRUE(listed.insert(n).second) << "listed twice";
                EXPECT_EQ(bios_call_name(v.vector, n), e.name);
            }
        }
        // the list covers exactly the table's numbers, and nothing lies past the table
        EXPECT_EQ(listed.size(), v.count);
        // Together with the size check this rules out gaps: count different unsigned numbers with
        // count - 1 as the highest can only be 0 to count - 1. For C0 that is 30 numbers ending at
        // 0x1D. The size check alone would accept a list that skips one number and runs one too
        // far.
        EXPECT_EQ(*listed.rbegin(), v.count - 1);
        // The first two values catch a bound that is off by one. 0xFF lies past even the longest
        // table. 0x10000 has zero low bits, so a lookup that cut it to 8 or 16 bits would answer
        // with the name of number 0, and 0xFFFFFFFF would pass an upper bound check made on signed
        // values, where it is -1.
        for (std::uint32_t n : {v.count, v.count + 1, 0xFFu, 0x10000u, 0xFFFFFFFFu}) {
            EXPECT_EQ(bios_call_name(v.vector, n), "") << n;
        }
    }
}

// Spells out single lookups apart from the long lists, mainly to show that the vector must match
// exactly.
TEST(BiosCallNames, NamesOnlyTheThreeVectors) {
    struct Case {
        std::uint32_t vector, number;
        std::string_view name;
    };
    // For each vector the last number has a name and the next one has none. 0x1A0 shares its low
    // byte with 0xA0 and would match if the vector were cut to 8 bits; 0xA1 would match if its
    // lowest bit were dropped. 0x57 lies inside the A0 table but has no name, so it gives the same
    // empty result as a number outside. SystemError is looked up in all three tables, as a name
    // that several numbers share.
    const Case kCases[] = {
        {0xA0, 0x3F, "printf"},
        {0xB0, 0x5D, "wait_card_status"},
        {0xC0, 0x1D, "get_card_find_mode"},
        {0xA0, 0xA0, ""},
        {0xB0, 0x5E, ""},
        {0xC0, 0x1E, ""},
        {0xD0, 0, ""},
        {0xA0, 0x57, ""},
        {0, 0, ""},
        {0xA1, 0, ""},
        {0x1A0, 0, ""},
        {0xFFFFFFFF, 0x3F, ""},
        {0xA0, 0x4F, "SystemError"},
        {0xB0, 0x52, "SystemError"},
        {0xC0, 0x0B, "SystemError"},
    };
    for (const Case& c : kCases) {
        // Names the failing pair in hex without a prefix, so vector 0xA0 with number 0x57 reads as
        // a0/57.
        SCOPED_TRACE(testing::Message() << std::hex << c.vector << "/" << c.number);
        EXPECT_EQ(bios_call_name(c.vector, c.number), c.name);
    }
}

}  // namespace
}  // namespace Quillfer::Analysis
