// The release DLLs as a host gets them, loaded by path and bound by name: each carries its
// module's version as a version resource, none listens to a program's test seam, each needs only
// what the system version in its header offers, and a host may load, call and unload them as
// often as it likes without losing TLS indexes or memory.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "kit_modules.h"
#include "nyvorn/bmp.h"
#include "nyvorn/codeone.h"
#include "nyvorn/common.h"
#include "nyvorn/platform.h"
#include "tests/support/images.h"

namespace {

// Build paths are Linux paths; Wine's drive Z: is the Linux root.
std::string windowsPath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path.rfind('\\', 0) == 0 ? "Z:" + path : path;
}

const KitModule& kitModule(const std::string& name) {
    for (const auto& m : kitModules)
        if (name == m.name) return m;
    throw std::runtime_error("no module " + name);
}

template <class F>
F bind(HMODULE dll, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

TEST(ReleaseDlls, CarryTheirModuleVersion) {
    for (const auto& m : kitModules) {
        SCOPED_TRACE(m.name);
        const std::string path = windowsPath(m.release);
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        ASSERT_GT(size, 0u) << "no version resource";
        std::string info(size, '\0');
        ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        EXPECT_EQ(std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                      std::to_string(LOWORD(fixed->dwFileVersionMS)),
                  m.version);
        EXPECT_EQ(fixed->dwFileVersionLS, 0u);
        EXPECT_EQ(fixed->dwFileType, DWORD(VFT_DLL));
        const struct {
            const char* key;
            std::string value;
        } strings[] = {{"FileVersion", m.version},
                       {"OriginalFilename", std::string(m.name) + ".dll"},
                       {"ProductName", "Nyvorn"}};
        for (const auto& s : strings) {
            char* text = nullptr;
            const std::string key = std::string("\\StringFileInfo\\040904B0\\") + s.key;
            ASSERT_TRUE(VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&text), &length))
                << s.key;
            EXPECT_EQ(std::string(text), s.value) << s.key;
        }
    }
}

// This program exports the seam record, as every test program does: the suite's DLL takes the
// scripted failure from it, the release DLL goes straight to the system.
TEST(ReleaseDlls, IgnoreATestSeamInTheProgram) {
    const KitModule& bmp = kitModule("Ny1bmp32");
    const std::string page = windowsPath(NYVORN_SOURCE_DIR "/samples/form.bmp");
    for (const bool release : {false, true}) {
        SCOPED_TRACE(release ? "release DLL" : "the suite's DLL");
        HMODULE dll = LoadLibraryA(windowsPath(release ? bmp.release : bmp.suite).c_str());
        ASSERT_TRUE(dll);
        auto readInit = bind<uint32_t(NY_CALL*)(BmpReadParams*, uint32_t)>(dll, "NyBmpReadInit");
        auto read = bind<uint32_t(NY_CALL*)(ImageDescriptor*, BmpReadParams*)>(dll, "NyBmpRead");
        auto freeMemory = bind<void(NY_CALL*)(NyMemoryHandle, void*)>(dll, "NyBmpReadFreeMemory");
        ASSERT_TRUE(readInit && read && freeMemory);
        BmpReadParams params;
        ASSERT_EQ(readInit(&params, sizeof params), 0u);
        params.FileName = page.c_str();
        params.Mode = NY_BMP_READ_ALL | NY_BMP_MODE_QUIET;
        ImageDescriptor image{};
        NyPlatformFailAfter(NyFaultMemAlloc, 1);
        const uint32_t status = read(&image, &params);
        NyPlatformFailAfter(NyFaultMemAlloc, 0);
        if (release) {
            EXPECT_EQ(status, 0u);
            EXPECT_GT(image.Width, 0);
        } else {
            EXPECT_NE(status, 0u);
        }
        if (status == 0) freeMemory(image.MemoryHandle, image.Pixels);
        FreeLibrary(dll);
    }
}

std::set<std::string> lines(const char* path) {
    std::set<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') out.insert(line);
    return out;
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Every routine a DLL imports must be in the list of those the claimed system version has (one
// "library routine" a line): a routine of a later version makes the DLL fail to load there.
TEST(ReleaseDlls, NeedOnlyWhatTheSystemVersionInTheirHeaderHas) {
    const std::set<std::string> known = lines(NY_SYSTEM_IMPORTS);
    ASSERT_FALSE(known.empty()) << NY_SYSTEM_IMPORTS;
    for (const auto& m : kitModules) {
        SCOPED_TRACE(m.name);
        HMODULE dll = LoadLibraryExA(windowsPath(m.release).c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
        ASSERT_TRUE(dll);
        const auto* base = reinterpret_cast<const BYTE*>(dll);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
            base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
        const IMAGE_OPTIONAL_HEADER& header = nt->OptionalHeader;
        EXPECT_EQ(header.MajorOperatingSystemVersion, NY_SYSTEM_MAJOR);
        EXPECT_EQ(header.MinorOperatingSystemVersion, NY_SYSTEM_MINOR);
        EXPECT_EQ(header.MajorSubsystemVersion, NY_SYSTEM_MAJOR);
        EXPECT_EQ(header.MinorSubsystemVersion, NY_SYSTEM_MINOR);
        const IMAGE_DATA_DIRECTORY& imports = header.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        std::string unknown;
        for (auto* library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
             library->Name; ++library) {
            const std::string libraryName = lower(reinterpret_cast<const char*>(base + library->Name));
            auto* thunk = reinterpret_cast<const IMAGE_THUNK_DATA*>(
                base + (library->OriginalFirstThunk ? library->OriginalFirstThunk : library->FirstThunk));
            for (; thunk->u1.AddressOfData; ++thunk) {
                if (IMAGE_SNAP_BY_ORDINAL(thunk->u1.Ordinal)) {
                    ADD_FAILURE() << "imports by ordinal from " << libraryName;
                    continue;
                }
                const auto* byName =
                    reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + thunk->u1.AddressOfData);
                const std::string routine = libraryName + " " + reinterpret_cast<const char*>(byName->Name);
                if (!known.count(routine)) unknown += "\n  " + routine;
            }
        }
        EXPECT_EQ(unknown, "") << "routines beyond the system's";
        FreeLibrary(dll);
    }
}

// --- Load, call, unload -------------------------------------------------------------------------

// The lowest free TLS index: it moves up when an index is lost.
DWORD lowestFreeTlsIndex() {
    const DWORD index = TlsAlloc();
    TlsFree(index);
    return index;
}

// Committed private memory of the process (the heaps and everything else allocated).
long long committedBytes() {
    long long total = 0;
    MEMORY_BASIC_INFORMATION region;
    for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return total;
}

// What one round calls in a module: its version query, initialiser and operation on a small
// page (quiet), a BMP read for the BMP module, a text for the status module.
struct PageCall {
    const char* module;
    const char* version;
    const char* init;
    const char* operation;
};
constexpr PageCall pageCalls[] = {
    {"NyLine32", "NyLineGetVersion32", "NyLineInit32", "NyLine32"},
    {"NySkew32", "NySkewGetVersion32", "NySkewInit32", "NySkew32"},
    {"NyDspk32", "NyDspkGetVersion32", "NyDspkInit32", "NyDspk32"},
    {"NyStmp32", "NyStampGetVersion32", "NyStampInit32", "NyStamp32"},
    {"Ny5w32", "NyCodeOneWriteGetVersion", "NyCodeOneWriteInit", "NyCodeOneWriteGetSize"},
};

bool callInto(HMODULE dll, const std::string& module) {
    for (const auto& c : pageCalls) {
        if (module != c.module) continue;
        auto version = bind<uint32_t(NY_CALL*)()>(dll, c.version);
        auto init = bind<uint32_t(NY_CALL*)(void*, uint32_t)>(dll, c.init);
        auto operation = bind<uint32_t(NY_CALL*)(const ImageDescriptor*, void*)>(dll, c.operation);
        if (!version || !init || !operation || version() == 0) return false;
        alignas(8) uint8_t record[256] = {};
        if ((init(record, sizeof record) & 0xFFFF) != 0) return false;
        if (module == "Ny5w32") reinterpret_cast<CodeOneWriteParams*>(record)->Data = "Nyvorn";
        static ny::test::BitImage page = [] {
            ny::test::BitImage p(256, 64);
            for (int y = 20; y < 40; ++y) p.setInk(80, y); // a little ink
            return p;
        }();
        const ImageDescriptor image = page.descriptor();
        operation(&image, record);
        return true;
    }
    if (module == "Ny1bmp32") {
        auto readInit = bind<uint32_t(NY_CALL*)(BmpReadParams*, uint32_t)>(dll, "NyBmpReadInit");
        auto read = bind<uint32_t(NY_CALL*)(ImageDescriptor*, BmpReadParams*)>(dll, "NyBmpRead");
        auto freeMemory = bind<void(NY_CALL*)(NyMemoryHandle, void*)>(dll, "NyBmpReadFreeMemory");
        if (!readInit || !read || !freeMemory) return false;
        static const std::string page = windowsPath(NYVORN_SOURCE_DIR "/samples/form.bmp");
        BmpReadParams params;
        readInit(&params, sizeof params);
        params.FileName = page.c_str();
        params.Mode = NY_BMP_READ_ALL | NY_BMP_MODE_QUIET;
        ImageDescriptor image{};
        if (read(&image, &params) != 0) return false;
        freeMemory(image.MemoryHandle, image.Pixels);
        return true;
    }
    if (module == "NyStatus") {
        auto text = bind<const char*(NY_CALL*)(const char*, uint32_t)>(dll, "NyStatusText");
        return text && text("NySkew32", 0);
    }
    return true; // the outside readers: loaded and unloaded only
}

// How many rounds each DLL gets: 300 in the suite; NYVORN_LOAD_ROUNDS asks for more.
long rounds() {
    const char* asked = std::getenv("NYVORN_LOAD_ROUNDS");
    return asked && std::atol(asked) > 0 ? std::atol(asked) : 300;
}

struct Growth {
    DWORD tlsBefore, tlsAfter;
    long long bytes;
    double msPerRound;
};

template <class Round>
Growth measure(Round round, long n) {
    for (int i = 0; i < 10; ++i) round(); // the process's own first-use allocations settle
    const DWORD tls = lowestFreeTlsIndex();
    const long long memory = committedBytes();
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < n; ++i) round();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return {tls, lowestFreeTlsIndex(), committedBytes() - memory, took.count() / double(n)};
}

// Far less than one round's loss before the runtime's storage was given back (about 4 KiB a
// round, 18 KiB with the runtime's exception reserve), well above the heaps' own noise.
constexpr long long MemorySlack = 64 * 1024;

TEST(ReleaseDlls, LoadCallAndUnloadAsOftenAsAHostLikes) {
    const long n = rounds();
    for (const auto& m : kitModules) {
        SCOPED_TRACE(m.name);
        const std::string path = windowsPath(m.release);
        bool ok = true;
        const Growth g = measure(
            [&] {
                HMODULE dll = LoadLibraryA(path.c_str());
                ok = ok && dll && callInto(dll, m.name);
                if (dll) FreeLibrary(dll);
            },
            n);
        EXPECT_TRUE(ok) << "a load or a call failed";
        EXPECT_EQ(g.tlsAfter, g.tlsBefore) << "TLS indexes lost";
        EXPECT_LE(g.bytes, MemorySlack) << "memory kept";
        std::printf("%-9s %ld rounds: lowest free TLS index %lu -> %lu, committed memory %+lld KiB, %.2f ms "
                    "a round\n",
                    m.name, n, g.tlsBefore, g.tlsAfter, g.bytes / 1024, g.msPerRound);
    }
}

// The runtime's per-thread storage itself, in a DLL linked as the modules are: each thread has its
// own copies, a thread's copies go when it ends, and every copy goes at unload, also those of a
// thread that is still running then.
TEST(DllRuntime, GivesBackThreadStorageAtThreadEndAndAtUnload) {
    const std::string path = windowsPath(NY_PROBE_DLL);
    using Probe = long (*)(long);
    bool ok = true;
    const auto onThisThread = [&] {
        HMODULE dll = LoadLibraryA(path.c_str());
        auto probe = dll ? bind<Probe>(dll, "probeCall") : nullptr;
        ok = ok && probe && probe(1) == 1 && probe(1) == 2;
        if (dll) FreeLibrary(dll);
    };
    const auto onAnEndedThread = [&] {
        HMODULE dll = LoadLibraryA(path.c_str());
        auto probe = dll ? bind<Probe>(dll, "probeCall") : nullptr;
        long first = 0, second = 0;
        if (probe) std::thread([&] { first = probe(1), second = probe(1); }).join();
        ok = ok && probe && first == 1 && second == 2 && probe(1) == 1; // this thread counts afresh
        if (dll) FreeLibrary(dll);
    };
    for (const auto& round : {std::function<void()>(onThisThread), std::function<void()>(onAnEndedThread)}) {
        const Growth g = measure(round, rounds());
        EXPECT_TRUE(ok);
        EXPECT_EQ(g.tlsAfter, g.tlsBefore) << "TLS indexes lost";
        EXPECT_LE(g.bytes, MemorySlack) << "memory kept";
    }
}

} // namespace
