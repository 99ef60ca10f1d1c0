// What reading a file costs in memory. Every operator new of this test
// program goes through a counter that, while armed, keeps the largest
// request and counts the requests of at least a given size; the aligned
// forms are left to the library, as nothing here uses them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/test_support/temp_dir.h"
#include "platform/text_file.h"

namespace {

std::atomic<bool> armed{false};
std::atomic<std::size_t> largest{0};
std::atomic<std::size_t> counted_size{0};
std::atomic<int> counted{0};

void* Allocate(std::size_t size) noexcept {
  if (armed.load(std::memory_order_relaxed)) {
    std::size_t seen = largest.load(std::memory_order_relaxed);
    while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    if (size >= counted_size.load(std::memory_order_relaxed)) counted.fetch_add(1, std::memory_order_relaxed);
  }
  return std::malloc(size == 0 ? 1 : size);
}

void* AllocateOrThrow(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace malvexa::platform {
namespace {

// The largest single allocation made while the file is opened, read to its
// end and closed.
std::size_t LargestAllocationReading(const std::string& name, std::size_t values) {
  largest = 0;
  armed = true;
  {
    TextFile f(name);
    f.Reset();
    for (std::size_t k = 0; k < values; ++k) f.ReadInt();
    f.SkipLine();
    EXPECT_TRUE(f.Eof());
    f.Close();
  }
  armed = false;
  return largest;
}

// Opening a file must not cost a block far beyond the file's own bytes:
// the project's readers open many small files, and a fixed large block per
// open dominated their time. The stream's own buffer is a few KiB.
TEST(TextFileAllocation, ReadingAFileTakesNoMoreThanItsBytes) {
  testing::TempDir dir;
  constexpr std::size_t kStreamBuffer = std::size_t{16} << 10;
  const struct {
    const char* name;
    std::size_t values;
  } cases[] = {{"tiny.txt", 5}, {"small.txt", 2000}, {"medium.txt", 40000}};
  for (const auto& c : cases) {
    std::string text;
    for (std::size_t k = 0; k < c.values; ++k) text += std::to_string(k) + (k % 10 == 9 ? "\r\n" : " ");
    testing::WriteWholeFile(c.name, text);
    const std::size_t cost = LargestAllocationReading(c.name, c.values);
    EXPECT_LE(cost, std::max(text.size() + 64, kStreamBuffer)) << c.name << " of " << text.size() << " bytes";
  }
}

// Files read one after another share their storage: a program that reads a
// project's many small files takes storage for the largest one, not one
// block per file. Two files open at once still hold their own.
TEST(TextFileAllocation, FilesReadOneAfterAnotherShareTheirStorage) {
  testing::TempDir dir;
  std::string text;
  for (int k = 0; k < 300; ++k) text += std::to_string(k) + (k % 10 == 9 ? "\r\n" : " ");
  const std::string shorter = text.substr(0, 500) + "\r\n";
  testing::WriteWholeFile("large.txt", text);
  testing::WriteWholeFile("small.txt", shorter);
  const auto read_all = [](const std::string& name) {
    TextFile f(name);
    f.Reset();
    while (!f.Eof()) f.SkipLine();
    f.Close();
  };
  read_all("large.txt");
  counted_size = shorter.size();
  counted = 0;
  armed = true;
  for (int k = 0; k < 20; ++k) read_all(k % 2 == 0 ? "small.txt" : "large.txt");
  armed = false;
  EXPECT_EQ(counted.load(), 0) << "blocks the size of a file, for 20 files read one after another";

  counted = 0;
  armed = true;
  {
    TextFile a("large.txt");
    TextFile b("small.txt");
    a.Reset();
    b.Reset();
    EXPECT_EQ(a.ReadInt(), 0);
    EXPECT_EQ(b.ReadInt(), 0);
  }
  armed = false;
  EXPECT_EQ(counted.load(), 1) << "blocks the size of a file, for two files open at once";
}

}  // namespace
}  // namespace malvexa::platform
