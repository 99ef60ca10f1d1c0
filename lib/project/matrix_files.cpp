/*
 * Puts vectors and matrices into text files as decimal reals in a fixed layout and reads one
 * matrix form back. Indices run from 1 everywhere, so row 0 and column 0 of the storage are not
 * written. The layouts with a blank before each number share one helper and the triangles share
 * one row loop, while the other layouts set the numbers side by side. The writers leave the file
 * open for more output; the reader opens its file, fills the matrix and closes the file in one
 * call.
 */
#include "lib/project/matrix_files.h"

#include <string>

#include "lib/project/matrices.h"
#include "platform/format.h"

namespace malvexa {

using platform::FixedText;
using platform::TextFile;

// --- Opening ---------------------------------------------------------------

void RewriteFile(TextFile& file, const std::string& name) {
  file.Assign(name);
  file.Rewrite();
}

void BeginMatrixFile(bool flag, TextFile& file, const std::string& name) {
  if (!flag) return;
  RewriteFile(file, name);
  file.Write(" x = [");
}

void ResetIfExists(TextFile& file, const std::string& name) {
  file.Assign(name);
  if (platform::FileExists(name)) file.Reset();
}

void AppendOrRewrite(TextFile& file, const std::string& name) {
  file.Assign(name);
  if (platform::FileExists(name)) {
    file.Append();
  } else {
    file.Rewrite();
  }
}

// --- Writers -----------------------------------------------------------------

namespace {

// With 10 decimals a finite number already takes more than 10 characters, so a width of 10 adds no
// padding and the leading blank alone keeps neighbours apart.
void WriteBlankAndReal(TextFile& file, double x, int width, int decimals) {
  file.Write(" ");
  file.Write(FixedText(x, width, decimals));
}

void WriteTriangleRows(int n, TextFile& file, const TPMatrix& A, int width, int decimals, bool line_per_row) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= i; ++j) WriteBlankAndReal(file, A[i][j], width, decimals);
    if (line_per_row) file.WriteLn();
  }
}

}  // namespace

void WriteRealLine(TextFile& file, double x) {
  WriteBlankAndReal(file, x, 10, 10);
  file.WriteLn();
}

void WriteRealLineIf(bool flag, TextFile& file, double x) {
  if (flag) WriteRealLine(file, x);
}

void WriteTwoRealsIf(bool flag, TextFile& file, double x, double y) {
  if (!flag) return;
  WriteBlankAndReal(file, x, 10, 10);
  WriteBlankAndReal(file, y, 10, 10);
  file.WriteLn();
}

void WriteVec(TextFile& file, int n, const TPVector& v) {
  for (int i = 1; i <= n; ++i) WriteBlankAndReal(file, v[i], 10, 10);
  file.WriteLn();
}

void WriteMat(TextFile& file, int rows, int columns, const TPMatrix& A) {
  WriteMatFormat(file, rows, columns, A, 10, 4);
}

void WriteMatFormat(TextFile& file, int rows, int columns, const TPMatrix& A, int width, int decimals) {
  file.WriteLn();
  for (int i = 1; i <= rows; ++i) {
    // Nothing separates the entries, so the width has to leave room: at width 10 and 4 decimals,
    // 1234.5678 takes 9 characters and keeps one blank before it.
    for (int j = 1; j <= columns; ++j) file.Write(FixedText(A[i][j], width, decimals));
    file.WriteLn();
  }
  file.WriteLn();
}

void WriteDMatFormat(int n, int m, TextFile& file, int width, int decimals, const rrarray& D) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= m; ++j) file.Write(FixedText(D[i][j], width, decimals));
    file.WriteLn();
  }
  file.WriteLn();
}

void WriteDMatLong(bool flag, int n, int m, const rrarray& D, TextFile& file) {
  if (!flag) return;
  // A line is broken once it holds about 950 columns; the entry that breaks
  // it starts the next line without being counted.
  int columns_used = 0;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= m; ++j) {
      // 15 is the blank plus a field of 14. After 63 entries the count is 945, so a 64th is still
      // put on the line and makes it 960; entry 65 breaks the line and sets the count to 0, after
      // which 64 more follow it.
      if (columns_used < 950) {
        columns_used += 15;
      } else {
        file.WriteLn();
        columns_used = 0;
      }
      WriteBlankAndReal(file, D[i][j], 14, 10);
    }
  }
  file.WriteLn();
}

void WriteLowerTriangle(int n, TextFile& file, const TPMatrix& A) { WriteLowerTriangleFormat(n, file, A, 10, 8); }

void WriteLowerTriangleRun(int n, TextFile& file, const TPMatrix& A) {
  WriteTriangleRows(n, file, A, 10, 8, false);
  file.WriteLn();
}

void WriteLowerTriangle4(int n, TextFile& file, const TPMatrix& A) { WriteLowerTriangleFormat(n, file, A, 10, 4); }

void WriteLowerTriangleFormat(int n, TextFile& file, const TPMatrix& A, int width, int decimals) {
  WriteTriangleRows(n, file, A, width, decimals, true);
  file.WriteLn();
}

// --- Reader ------------------------------------------------------------------

namespace {

// The reader of reals would go on into the next line; a row must be whole.
void RequireNumberOnLine(TextFile& file, int m) {
  if (!file.IsOpen()) return;  // the read that follows reports the closed file
  while (file.PeekChar() == ' ' || file.PeekChar() == '\t') file.ReadChar();
  if (!file.Eoln()) return;
  throw platform::IoError(platform::kIoReadPastEnd, file.name(), file.line_number(),
                          "I/O error " + std::to_string(platform::kIoReadPastEnd) + " (read beyond end of line) in file " +
                              file.name() + ", line " + std::to_string(file.line_number()) + ": " +
                              std::to_string(m) + " numbers were expected on the line");
}

}  // namespace

// The column count m comes before the row count n in the parameters, whereas AllocDMatNN is given
// the rows first.
void ReadDMat(TextFile& file, const std::string& name, int m, int n, rrarray& D) {
  ResetIfExists(file, name);
  AllocDMatNN(D, n, m);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= m; ++j) {
      RequireNumberOnLine(file, m);
      D[i][j] = file.ReadReal();
    }
    // Passes the line end as well as any surplus text. Without it RequireNumberOnLine would still
    // stand at the end of this row and refuse the next one.
    file.SkipLine();
  }
  file.Close();
}

}  // namespace malvexa
