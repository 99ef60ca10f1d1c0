/*
 * Checks the text layout of the matrix and vector writers byte for byte, and checks that the
 * matrix reader takes such text back. The tests share a fixture that gives a test a temporary
 * directory of its own. A layout case runs a lambda on a fresh TextFile, closes it and compares
 * the bytes with a literal. Reader tests go the other way: they plant raw bytes and look at the
 * filled array or at the IoError thrown. Indices start at 1, so row 0 and column 0 of an rrarray
 * are padding.
 */
#include "lib/project/matrix_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

namespace malvexa {
namespace {

namespace fs = std::filesystem;
using platform::TextFile;

class MatrixFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device device;
    // A random number and the test's name go into the directory name, so that runs at the same
    // time do not share files in the common temporary directory.
    dir_ = fs::temp_directory_path() / ("malvexa_matrix_files_" + std::to_string(device()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // With an error code argument remove_all does not throw on a file system error, so a directory
    // that cannot be removed does not fail the test.
    fs::remove_all(dir_, ec);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  static std::string Contents(const std::string& path) {
    // Binary mode keeps the \r\n line ends visible on platforms that would translate them in text
    // mode.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static void WriteRaw(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
  }

  // Writes a fresh file with write and returns its bytes.
  std::string Written(const std::function<void(TextFile&)>& write) {
    const std::string path = Path("written.txt");
    TextFile file;
    RewriteFile(file, path);
    write(file);
    // Closed before reading back, so that text still in a buffer has reached the file.
    file.Close();
    return Contents(path);
  }

  fs::path dir_;
};

// Gives entry (i, j) the value 10i + j + 0.125, so its digits tell its place: 21.125 is row 2,
// column 1, and a transposed writer would show. The fraction is exact in binary.
TPMatrix Counting(int n) {
  TPMatrix A;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) A[i][j] = 10 * i + j + 0.125;
  }
  return A;
}

TEST_F(MatrixFilesTest, WriterLayouts) {
  TPVector v;
  v[1] = 0.25;
  v[2] = -1;
  v[3] = 99;  // not written
  TPMatrix M;
  M[1][1] = 1;
  M[1][2] = -2;
  // With four decimals this takes 11 characters, one more than WriteMat's field of 10, while
  // 0.00004 below rounds to 0.0000.
  M[2][1] = 123456.5;
  M[2][2] = 0.00004;
  const TPMatrix A = Counting(3);
  rrarray D = {{0, 0, 0}, {0, 1.5, -2.25}, {0, 3, 4}};

  struct Case {
    const char* label;
    std::function<void(TextFile&)> write;
    std::string expected;
  };
  // The expected texts differ in their empty lines: WriteMat and WriteMatFormat put one before and
  // one after the rows, WriteDMatFormat one after, WriteLowerTriangleRun none.
  const Case cases[] = {
      {"WriteRealLine wider than its field", [](TextFile& f) { WriteRealLine(f, 0.5); }, " 0.5000000000\r\n"},
      {"WriteRealLineIf on", [](TextFile& f) { WriteRealLineIf(true, f, -3); }, " -3.0000000000\r\n"},
      {"WriteRealLineIf off", [](TextFile& f) { WriteRealLineIf(false, f, -3); }, ""},
      {"WriteTwoRealsIf on", [](TextFile& f) { WriteTwoRealsIf(true, f, 1, 0.125); },
       " 1.0000000000 0.1250000000\r\n"},
      {"WriteTwoRealsIf off", [](TextFile& f) { WriteTwoRealsIf(false, f, 1, 2); }, ""},
      {"WriteVec", [&v](TextFile& f) { WriteVec(f, 2, v); }, " 0.2500000000 -1.0000000000\r\n"},
      {"WriteVec empty", [&v](TextFile& f) { WriteVec(f, 0, v); }, "\r\n"},
      {"WriteMat 1 x 2", [&M](TextFile& f) { WriteMat(f, 1, 2, M); }, "\r\n    1.0000   -2.0000\r\n\r\n"},
      {"WriteMat field grows", [&M](TextFile& f) { WriteMat(f, 2, 2, M); },
       "\r\n    1.0000   -2.0000\r\n123456.5000    0.0000\r\n\r\n"},
      {"WriteMatFormat", [&M](TextFile& f) { WriteMatFormat(f, 2, 1, M, 6, 1); }, "\r\n   1.0\r\n123456.5\r\n\r\n"},
      {"WriteDMatFormat", [&D](TextFile& f) { WriteDMatFormat(2, 2, f, 7, 2, D); },
       "   1.50  -2.25\r\n   3.00   4.00\r\n\r\n"},
      {"WriteLowerTriangle", [&A](TextFile& f) { WriteLowerTriangle(2, f, A); },
       " 11.12500000\r\n 21.12500000 22.12500000\r\n\r\n"},
      {"WriteLowerTriangleRun", [&A](TextFile& f) { WriteLowerTriangleRun(2, f, A); },
       " 11.12500000 21.12500000 22.12500000\r\n"},
      {"WriteLowerTriangle4", [&A](TextFile& f) { WriteLowerTriangle4(2, f, A); },
       "    11.1250\r\n    21.1250    22.1250\r\n\r\n"},
      {"WriteLowerTriangleFormat 3 x 3", [&A](TextFile& f) { WriteLowerTriangleFormat(3, f, A, 6, 1); },
       "   11.1\r\n   21.1   22.1\r\n   31.1   32.1   33.1\r\n\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Written(c.write), c.expected) << c.label;
}

TEST_F(MatrixFilesTest, WriteDMatLongBreaksAfter64Then65Entries) {
  rrarray D(3, R_Ar(66, 0.0));  // 2 rows of 65: 130 entries
  for (int i = 1; i <= 2; ++i) {
    // Numbers the entries 1 to 130 in row order; D[2][1] is 66.
    for (int j = 1; j <= 65; ++j) D[i][j] = (i - 1) * 65 + j;
  }
  const std::string bytes = Written([&D](TextFile& f) { WriteDMatLong(true, 2, 65, D, f); });
  std::string expected;
  int entry = 0;
  // The breaks follow the running count of entries, not the rows: row 1 ends with entry 65, which
  // opens the second line.
  for (const int count : {64, 65, 1}) {
    for (int k = 0; k < count; ++k) {
      const std::string number = std::to_string(++entry) + ".0000000000";
      // A blank and then a field of 14. Entry 130 fills the field exactly; a longer number would
      // make the unsigned difference wrap around.
      expected += " " + std::string(14 - number.size(), ' ') + number;
    }
    expected += "\r\n";
  }
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(Written([&D](TextFile& f) { WriteDMatLong(false, 2, 65, D, f); }), "");
}

TEST_F(MatrixFilesTest, BeginMatrixFileOnlyWithFlag) {
  TextFile file;
  const std::string off = Path("off.m");
  BeginMatrixFile(false, file, off);
  EXPECT_FALSE(fs::exists(off));
  EXPECT_FALSE(file.IsOpen());

  const std::string on = Path("on.m");
  // Old text in the file shows that it is replaced, not extended.
  WriteRaw(on, "old contents");
  BeginMatrixFile(true, file, on);
  file.Close();
  EXPECT_EQ(Contents(on), " x = [");
}

TEST_F(MatrixFilesTest, OpeningForReadingAndAppending) {
  const std::string path = Path("data.txt");
  TextFile file;
  // A missing file is no error here: the file stays closed but already carries its name.
  ResetIfExists(file, path);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.name(), path);

  AppendOrRewrite(file, path);  // created
  file.WriteLn("first");
  file.Close();
  AppendOrRewrite(file, path);  // appended
  file.WriteLn("second");
  file.Close();
  EXPECT_EQ(Contents(path), "first\r\nsecond\r\n");

  ResetIfExists(file, path);
  ASSERT_EQ(file.mode(), TextFile::Mode::kRead);
  EXPECT_EQ(file.ReadLine(), "first");
  file.Close();
}

TEST_F(MatrixFilesTest, ReadDMatReadsRowsAndSkipsTheRest) {
  const std::string path = Path("Min.in");
  // The rows hold trailing text, a tab, a bare \n line end, and a fourth line beyond the rows
  // asked for.
  WriteRaw(path, "  1.5 -2 ignored text\r\n3e-1\t4  \r\n5 6\n7 8\r\n");
  TextFile file;
  rrarray D = {{9}};
  // The column count comes before the row count: 2 and 3 give 4 rows of 3 entries, with index 0
  // set to zero and the old 9 gone.
  ReadDMat(file, path, 2, 3, D);
  EXPECT_FALSE(file.IsOpen());
  ASSERT_EQ(D.size(), 4u);
  EXPECT_EQ(D[0], (R_Ar{0, 0, 0}));
  EXPECT_EQ(D[1], (R_Ar{0, 1.5, -2}));
  EXPECT_EQ(D[2], (R_Ar{0, 0.3, 4}));
  EXPECT_EQ(D[3], (R_Ar{0, 5, 6}));
}

TEST_F(MatrixFilesTest, ReadDMatRoundTripsWriteDMatFormat) {
  const std::string path = Path("matrix.txt");
  // These values are exact in six decimals, so plain equality holds, and 1000.000000 takes 11 of
  // its 12 characters, which leaves a blank between neighbours.
  rrarray D = {{0, 0, 0}, {0, 1.25, -0.5}, {0, 1e3, 7}};
  TextFile file;
  RewriteFile(file, path);
  WriteDMatFormat(2, 2, file, 12, 6, D);
  file.Close();
  rrarray back;
  ReadDMat(file, path, 2, 2, back);
  EXPECT_EQ(back, D);
}

TEST_F(MatrixFilesTest, ReadDMatFailuresNameFileAndLine) {
  struct Case {
    const char* label;
    const char* contents;  // nullptr: no file
    int code;
    int line;
  };
  // Line -1 means that the line is not checked. A row that is missing altogether is reported under
  // the number it would have had, here 3 in a file of two lines.
  const Case cases[] = {
      {"missing file", nullptr, platform::kIoFileNotOpen, -1},
      {"short middle line", "1 2\r\n3\r\n5 6\r\n", platform::kIoReadPastEnd, 2},
      {"short last line", "1 2\r\n3 4\r\n5  \r\n", platform::kIoReadPastEnd, 3},
      {"missing last line", "1 2\r\n3 4\r\n", platform::kIoReadPastEnd, 3},
      {"not a number", "1 2\r\n3 x\r\n5 6\r\n", platform::kIoInvalidNumber, 2},
  };
  for (const Case& c : cases) {
    const std::string path = Path("bad.txt");
    // The cases share one file name, so an earlier case's file must not be left for one that needs
    // none.
    fs::remove(path);
    if (c.contents != nullptr) WriteRaw(path, c.contents);
    TextFile file;
    rrarray D;
    try {
      ReadDMat(file, path, 2, 3, D);
      ADD_FAILURE() << c.label << ": no error";
    } catch (const platform::IoError& error) {
      EXPECT_EQ(error.code(), c.code) << c.label;
      EXPECT_EQ(error.file(), path) << c.label;
      EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << c.label;
      if (c.line > 0) {
        EXPECT_EQ(error.line(), c.line) << c.label;
        EXPECT_NE(std::string(error.what()).find("line " + std::to_string(c.line)), std::string::npos) << c.label;
      }
    }
  }
}

}  // namespace
}  // namespace malvexa
