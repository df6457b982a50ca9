// Every module present, called from eight threads at once on different images and records: each
// call's result (status, pixels, what it wrote back) must be the one the same call gives when the
// calls are made one after another. Under ThreadSanitizer this also shows any shared state that a
// module or the platform touches without a lock.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "nyvorn/platform.h"
#include "tests/support/files.h"
#include "tests/support/images.h"
#if defined(NY_HAVE_Ny1bmp32)
#include "nyvorn/bmp.h"
#endif
#if defined(NY_HAVE_Ny5w32)
#include "nyvorn/codeone.h"
#endif
#if defined(NY_HAVE_NyStmp32)
#include "nyvorn/stamp.h"
#endif
#if defined(NY_HAVE_NyLine32)
#include "nyvorn/line.h"
#endif
#if defined(NY_HAVE_NySkew32)
#include "nyvorn/skew.h"
#endif
#if defined(NY_HAVE_NyDspk32)
#include "nyvorn/despeckle.h"
#endif
#if defined(NY_HAVE_Ny132) && defined(NY_HAVE_Ny1bmp32)
#include "nyvorn/image_reader.h"
#endif
#if defined(NY_HAVE_Ny7r32)
#include "nyvorn/symbol_reader.h"
#endif

using namespace ny;
using test::BitImage;

namespace {

using Result = std::vector<uint8_t>;

struct Job {
    std::string name;
    std::function<Result()> run;
};

// A status, then the bytes of whatever the call produced.
Result result(uint32_t status, const void* bytes = nullptr, std::size_t n = 0) {
    Result r(4 + n);
    std::memcpy(r.data(), &status, 4);
    if (n) std::memcpy(r.data() + 4, bytes, n);
    return r;
}
void append(Result& r, const void* bytes, std::size_t n) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    r.insert(r.end(), p, p + n);
}

// The bits of a 1-bit bitmap as a row-padded buffer, and back.
Result bitmapBits(NyBitmapHandle bitmap) {
    ImageDescriptor d{};
    NyPlatformBitmapDescribe(bitmap, &d);
    Result bits(std::size_t(d.BytesPerRow) * std::size_t(d.Height));
    NyPlatformBitmapGetBits(bitmap, long(bits.size()), bits.data());
    return bits;
}

// A 1-bit bitmap with the image's rows (16-bit padded; paper is a set bit).
NyBitmapHandle bitmapOf(const BitImage& image) {
    const int rowBytes = (image.width + 15) / 16 * 2;
    std::vector<uint8_t> bits(std::size_t(rowBytes) * image.height, 0xFF);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.ink(x, y)) bits[std::size_t(y) * rowBytes + x / 8] &= uint8_t(~(0x80 >> (x % 8)));
    return NyPlatformBitmapCreate(image.width, image.height, 1, 1, bits.data());
}

// A 40-byte header and a black-on-white two-entry colour table for a 1-bit DIB.
std::vector<uint8_t> dibHeader(int width, int height) {
    test::Bytes b;
    b.u32(40).u32(uint32_t(width)).u32(uint32_t(-height)).u16(1).u16(1).u32(0).u32(0).u32(11811).u32(11811);
    b.u32(0).u32(0).u32(0x00FFFFFF).u32(0);
    return b.data;
}

#if defined(NY_HAVE_Ny1bmp32)
// A small BMP file of 1, 8 or 24 bits with random pixels.
std::vector<uint8_t> bmpFile(std::mt19937& rng, int bits, int width, int height) {
    const int entries = bits <= 8 ? 1 << bits : 0;
    const uint32_t stride = uint32_t((bits * width + 31) / 32 * 4);
    const uint32_t offBits = 14 + 40 + 4 * entries;
    test::Bytes b;
    b.u16(0x4D42).u32(offBits + stride * height).u16(0).u16(0).u32(offBits);
    b.u32(40).u32(uint32_t(width)).u32(uint32_t(height)).u16(1).u16(uint32_t(bits)).u32(0).u32(0);
    b.u32(3780).u32(3780).u32(0).u32(0);
    for (int i = 0; i < entries; ++i) b.u32(rng());
    for (uint32_t i = 0; i < stride * uint32_t(height); ++i) b.u8(rng());
    return b.data;
}

void addBmpReads(std::vector<Job>& jobs, const test::TempDir& dir, int n) {
    std::mt19937 rng(11);
    for (int i = 0; i < n; ++i) {
        const std::string file = dir.path("read" + std::to_string(i) + ".bmp").string();
        test::writeAll(file, bmpFile(rng, std::array{1, 8, 24}[i % 3], 40 + 7 * i, 30 + 3 * i));
        jobs.push_back({"Ny1bmp32 read " + std::to_string(i), [file, i] {
                            BmpReadParams record{file.c_str(), NY_BMP_READ_ALL | NY_BMP_MODE_QUIET, 0,
                                                 sizeof(BmpReadParams)};
                            ImageDescriptor image;
                            if (i % 2 == 0) {
                                NyBitmapHandle bitmap = nullptr;
                                const uint32_t status = NyBmpReadBitmap(&image, &record, &bitmap);
                                Result r = result(status);
                                if (bitmap) {
                                    append(r, bitmapBits(bitmap).data(), bitmapBits(bitmap).size());
                                    NyPlatformBitmapDelete(bitmap);
                                }
                                return r;
                            }
                            HeaderBuffer header;
                            const uint32_t status = NyBmpReadDIB(&image, &record, &header);
                            Result r = result(status, &header, sizeof header);
                            if (status == 0) {
                                append(r, image.Pixels, std::size_t(image.Height) * image.BytesPerRow);
                                NyBmpReadFreeMemory(image.MemoryHandle, image.Pixels);
                            }
                            return r;
                        }});
    }
}
#endif

#if defined(NY_HAVE_Ny5w32)
void addCodeOne(std::vector<Job>& jobs, int n) {
    for (int i = 0; i < n; ++i) {
        jobs.push_back({"Ny5w32 " + std::to_string(i), [i] {
                            const std::string text = "SYMBOL " + std::to_string(i) + " OF MANY THREADS";
                            CodeOneWriteParams record;
                            NyCodeOneWriteInit(&record, sizeof record);
                            record.Data = text.c_str();
                            record.AreaLeft = i;
                            record.Flags = i % 2 ? NY_C1_ALIGN_HCENTER : 0;
                            BitImage image(220 + i, 200);
                            uint32_t status;
                            if (i % 3 == 2) {
                                NyBitmapHandle bitmap = bitmapOf(image);
                                ImageDescriptor d = image.descriptor();
                                status = NyCodeOneWriteBitmap(&d, &record, bitmap);
                                const Result bits = bitmapBits(bitmap);
                                NyPlatformBitmapDelete(bitmap);
                                return result(status, bits.data(), bits.size());
                            }
                            ImageDescriptor d = image.descriptor();
                            if (i % 3 == 1) {
                                const std::vector<uint8_t> header = dibHeader(image.width, image.height);
                                d.BytesPerRow = (image.width + 31) / 32 * 4;
                                std::vector<uint8_t> pixels(std::size_t(d.BytesPerRow) * image.height);
                                d.Pixels = pixels.data();
                                status = NyCodeOneWriteDIB(&d, &record, header.data());
                                return result(status, pixels.data(), pixels.size());
                            }
                            status = NyCodeOneWrite(&d, &record);
                            Result r = result(status, image.bytes.data(), image.bytes.size());
                            status = NyCodeOneWriteGetSize(&d, &record);
                            append(r, &record.AreaWidth, 8);
                            return r;
                        }});
    }
}
#endif

#if defined(NY_HAVE_NyStmp32)
void addStamp(std::vector<Job>& jobs, int n) {
    for (int i = 0; i < n; ++i) {
        jobs.push_back({"NyStmp32 " + std::to_string(i), [i] {
                            StampParams record;
                            NyStampInit32(&record, sizeof record);
                            record.Flags = NY_STAMP_DRAW | NY_STAMP_MEASURE;
                            record.TextMode = NY_STAMP_MODE_TEXT_AND_COUNTER;
                            record.Counter = 1000 + i;
                            record.FontSize = 100 + 10 * (i % 4);
                            record.Style = i % 2 ? NY_STAMP_BOLD : NY_STAMP_ITALIC | NY_STAMP_UNDERLINE;
                            record.TextLeft = 3 + i, record.TextTop = 2;
                            std::strcpy(record.Text, i % 3 ? "Page" : "Batch");
                            std::strcpy(record.FaceName, i % 2 ? "Arial" : "Courier New");
                            BitImage image(400, 60);
                            ImageDescriptor d = image.descriptor();
                            uint32_t status;
                            Result out;
                            if (i % 2) {
                                NyBitmapHandle bitmap = bitmapOf(image);
                                status = NyStampBitmap32(&d, &record, bitmap);
                                out = bitmapBits(bitmap);
                                NyPlatformBitmapDelete(bitmap);
                            } else {
                                status = NyStamp32(&d, &record);
                                out = image.bytes;
                            }
                            Result r = result(status, out.data(), out.size());
                            append(r, &record, sizeof record);
                            return r;
                        }});
    }
}
#endif

// A page-like 1-bit image of job i: specks, a few text-like bars falling by `slope` rows per 100
// pixels, one horizontal and one vertical rule.
BitImage pageOf(int i, int slope = 0) {
    std::mt19937 rng(100 + i);
    BitImage image = test::randomImage(rng, 360 + 8 * i, 300, 0.01, i % 2 == 1, false);
    for (int bar = 0; bar < 6; ++bar)
        for (int x = 20; x < image.width - 20; ++x)
            for (int dy = 0; dy < 6; ++dy)
                if ((x / 9) % 3) image.setInk(x, 40 + 40 * bar + dy + x * slope / 100);
    for (int x = 5; x < image.width - 5; ++x) image.setInk(x, 20 + i), image.setInk(x, 21 + i);
    for (int y = 5; y < image.height - 5; ++y) image.setInk(10 + i, y);
    return image;
}

// The image's bits after a call of one of the image operations through the plain form (even
// jobs) or the bitmap form (odd ones); the record follows the bits.
template <class Record, class Plain, class Bitmap>
Result operate(int i, BitImage image, Record record, Plain plain, Bitmap bitmap) {
    ImageDescriptor d = image.descriptor();
    uint32_t status;
    Result out;
    if (i % 2) {
        NyBitmapHandle handle = bitmapOf(image);
        status = bitmap(&d, &record, handle);
        out = bitmapBits(handle);
        NyPlatformBitmapDelete(handle);
    } else {
        status = plain(&d, &record);
        out = image.bytes;
    }
    Result r = result(status, out.data(), out.size());
    append(r, &record, sizeof record);
    return r;
}

#if defined(NY_HAVE_NyLine32)
void addLine(std::vector<Job>& jobs, int n) {
    for (int i = 0; i < n; ++i)
        jobs.push_back({"NyLine32 " + std::to_string(i), [i] {
                            LineParams record;
                            NyLineInit32(&record, sizeof record);
                            record.MinHorizontalLength = 100 + 10 * i;
                            record.KeepStrokes = uint8_t(i % 2);
                            return operate(i, pageOf(i), record, NyLine32, NyLineBitmap32);
                        }});
}
#endif

#if defined(NY_HAVE_NySkew32)
void addSkew(std::vector<Job>& jobs, int n) {
    for (int i = 0; i < n; ++i)
        jobs.push_back({"NySkew32 " + std::to_string(i), [i] {
                            SkewParams record;
                            NySkewInit32(&record, sizeof record);
                            record.Operations =
                                uint8_t(i % 3 == 2 ? NY_SKEW_DETECT | NY_SKEW_REGISTER | NY_SKEW_STRAIGHTEN
                                                   : NY_SKEW_DETECT | NY_SKEW_STRAIGHTEN);
                            record.TargetX = 30, record.TargetY = 30;
                            return operate(i, pageOf(i, i - 4), record, NySkew32, NySkewBitmap32);
                        }});
}
#endif

#if defined(NY_HAVE_NyDspk32)
void addDespeckle(std::vector<Job>& jobs, int n) {
    for (int i = 0; i < n; ++i)
        jobs.push_back({"NyDspk32 " + std::to_string(i), [i] {
                            DespeckleParams record;
                            NyDspkInit32(&record, sizeof record);
                            record.Despeckle = 1;
                            record.SpeckMode = uint8_t(i % 6);
                            record.Crop = uint8_t(i % 2);
                            record.Units = NY_DSPK_PIXELS;
                            record.Top = 3 + uint32_t(i), record.Left = 7;
                            return operate(i, pageOf(i), record, NyDspk32, NyDspkBitmap32);
                        }});
}
#endif

#if defined(NY_HAVE_Ny1bmp32)
// Writes job i's page (plain form) or its bitmap to a file of its own and returns the file. Each
// call has a file of its own: a job runs once in every round, and the rounds of two threads may
// overlap, so two calls of one job can be at work at once.
void addBmpWrites(std::vector<Job>& jobs, const test::TempDir& dir, int n) {
    static std::atomic<int> calls{0};
    for (int i = 0; i < n; ++i) {
        const std::filesystem::path folder = dir.path("");
        jobs.push_back({"Ny1bmp32 write " + std::to_string(i), [folder, i] {
                            const std::string file = (folder / ("write" + std::to_string(i) + "-" +
                                                                std::to_string(calls++) + ".bmp"))
                                                         .string();
                            BmpWriteParams record{file.c_str(), NY_BMP_MODE_QUIET, 0, sizeof(BmpWriteParams)};
                            BitImage image = pageOf(i);
                            ImageDescriptor d = image.descriptor();
                            uint32_t status;
                            if (i % 2) {
                                NyBitmapHandle bitmap = bitmapOf(image);
                                status = NyBmpWriteBitmap(&d, &record, bitmap);
                                NyPlatformBitmapDelete(bitmap);
                            } else {
                                status = NyBmpWrite(&d, &record);
                            }
                            const Result bytes = test::readAll(file);
                            return result(status, bytes.data(), bytes.size());
                        }});
    }
}
#endif

#if defined(NY_HAVE_Ny132) && defined(NY_HAVE_Ny1bmp32)
void addImageReads(std::vector<Job>& jobs, const test::TempDir& dir, int n) {
    std::mt19937 rng(13);
    for (int i = 0; i < n; ++i) {
        const std::string file = dir.path("image" + std::to_string(i) + ".bmp").string();
        test::writeAll(file, bmpFile(rng, std::array{24, 8, 1}[i % 3], 30 + 5 * i, 20 + 4 * i));
        jobs.push_back({"Ny132 " + std::to_string(i), [file] {
                            ImageReadParams record{};
                            record.FileName = file.c_str();
                            record.Mode = NY_IMAGE_READ_ALL;
                            record.Length = sizeof record;
                            ImageDescriptor image;
                            HeaderBuffer header;
                            const uint32_t status = Ny1ReadDIB(&image, &record, &header);
                            Result r = result(status, &header, sizeof header);
                            if (status == 0) {
                                append(r, image.Pixels, std::size_t(image.Height) * image.BytesPerRow);
                                Ny1ReadFreeMemory(image.MemoryHandle, &image.Pixels);
                            }
                            return r;
                        }});
    }
}
#endif

#if defined(NY_HAVE_Ny7r32) && defined(NY_HAVE_Ny5w32)
// Job i's symbol, painted once here, read by every call.
void addSymbolReads(std::vector<Job>& jobs, int n) {
    for (int i = 0; i < n; ++i) {
        auto image = std::make_shared<BitImage>(260 + 4 * i, 230);
        const std::string text = "READ " + std::to_string(i) + " FROM MANY THREADS";
        CodeOneWriteParams write;
        NyCodeOneWriteInit(&write, sizeof write);
        write.Data = text.c_str();
        write.Flags = NY_C1_ALIGN_HCENTER | NY_C1_ALIGN_VCENTER;
        ImageDescriptor d = image->descriptor();
        EXPECT_EQ(NyCodeOneWrite(&d, &write), 0u);
        jobs.push_back({"Ny7r32 " + std::to_string(i), [image] {
                            SymbolReadParams record{};
                            record.Length = sizeof record;
                            ImageDescriptor d = image->descriptor();
                            const uint32_t status = Ny7ReadDIB(&d, &record, nullptr);
                            Result r = result(status);
                            const auto* entry = static_cast<const uint8_t*>(record.Results);
                            for (uint32_t k = 0; k < record.SymbolCount; ++k) {
                                SymbolResult s;
                                std::memcpy(&s, entry, sizeof s);
                                append(r, entry, s.EntrySize);
                                entry += s.EntrySize;
                            }
                            Ny7ReadFreeMemory(&record.ResultsHandle, &record.Results);
                            return r;
                        }});
    }
}
#endif

} // namespace

TEST(Threads, EveryModuleAtOnceMatchesOneAfterAnother) {
    test::BoxRecorder boxes; // (every call is quiet; a box would be recorded, not shown)
    test::TempDir dir;
    std::vector<Job> jobs;
    constexpr int kPerModule = 8;
#if defined(NY_HAVE_Ny1bmp32)
    addBmpReads(jobs, dir, kPerModule);
#endif
#if defined(NY_HAVE_Ny5w32)
    addCodeOne(jobs, kPerModule);
#endif
#if defined(NY_HAVE_NyStmp32)
    addStamp(jobs, kPerModule);
#endif
#if defined(NY_HAVE_NyLine32)
    addLine(jobs, kPerModule);
#endif
#if defined(NY_HAVE_NySkew32)
    addSkew(jobs, kPerModule);
#endif
#if defined(NY_HAVE_NyDspk32)
    addDespeckle(jobs, kPerModule);
#endif
#if defined(NY_HAVE_Ny1bmp32)
    addBmpWrites(jobs, dir, kPerModule);
#endif
#if defined(NY_HAVE_Ny132) && defined(NY_HAVE_Ny1bmp32)
    addImageReads(jobs, dir, kPerModule);
#endif
#if defined(NY_HAVE_Ny7r32) && defined(NY_HAVE_Ny5w32)
    addSymbolReads(jobs, kPerModule);
#endif
    ASSERT_FALSE(jobs.empty());

    std::vector<Result> expected;
    for (const Job& job : jobs) {
        expected.push_back(job.run());
        uint32_t status;
        std::memcpy(&status, expected.back().data(), 4);
        EXPECT_EQ(status, 0u) << job.name << ": the reference call itself must succeed";
    }
    // Different images and records: no two calls may agree (a blank result would hide a fault).
    EXPECT_EQ(std::set<Result>(expected.begin(), expected.end()).size(), expected.size());
    const long blocks = NyPlatformMemBlockCount(), bitmaps = NyPlatformBitmapCount();

    // Eight threads; thread t makes calls t, t + 8, t + 16, ... so that every module is called
    // from several threads at the same moment. Three rounds, each thread starting at another job.
    constexpr int kThreads = 8, kRounds = 3;
    std::vector<std::vector<std::string>> mismatches(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round)
                for (std::size_t k = (t + round) % kThreads; k < jobs.size(); k += kThreads)
                    if (jobs[k].run() != expected[k]) mismatches[t].push_back(jobs[k].name);
        });
    for (std::thread& th : threads) th.join();
    for (const auto& list : mismatches)
        for (const std::string& name : list) ADD_FAILURE() << name << " differs when called concurrently";
    EXPECT_EQ(NyPlatformMemBlockCount(), blocks);
    EXPECT_EQ(NyPlatformBitmapCount(), bitmaps);
    EXPECT_TRUE(boxes.boxes.empty());
}
