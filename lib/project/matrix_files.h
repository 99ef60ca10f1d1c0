// Text files of vectors and matrices: opening a file in the three ways the
// programs need, writers that put reals into fixed-width columns, and a
// reader for a matrix of reals. Every open, write and read is checked at once
// and a failure throws platform::IoError; nothing is caught here.
#pragma once

#include <string>

#include "lib/project/matrix_types.h"
#include "platform/text_file.h"

namespace malvexa {

// --- Opening ---------------------------------------------------------------
// Binds the file to the name and creates it anew, empty, for writing.
void RewriteFile(platform::TextFile& file, const std::string& name);
// With the flag set: RewriteFile, then " x = [" without a line end.
void BeginMatrixFile(bool flag, platform::TextFile& file, const std::string& name);
// Binds the file; opens it for reading only when it exists (else it stays
// closed and the first read fails).
void ResetIfExists(platform::TextFile& file, const std::string& name);
// Binds the file; appends when it exists, else creates it.
void AppendOrRewrite(platform::TextFile& file, const std::string& name);

// --- Writers -----------------------------------------------------------------
// "a blank and x" means " " followed by x right-aligned in its field (wider
// when the number needs more).

// A blank and x (width 10, 10 decimals), line end.
void WriteRealLine(platform::TextFile& file, double x);
void WriteRealLineIf(bool flag, platform::TextFile& file, double x);
// A blank and x, a blank and y (each width 10, 10 decimals), line end.
void WriteTwoRealsIf(bool flag, platform::TextFile& file, double x, double y);
// Entries 1..n on one line, each a blank and the real (width 10, 10 decimals).
void WriteVec(platform::TextFile& file, int n, const TPVector& v);
// An empty line, each row as reals of width 10 with 4 decimals side by side,
// an empty line.
void WriteMat(platform::TextFile& file, int rows, int columns, const TPMatrix& A);
void WriteMatFormat(platform::TextFile& file, int rows, int columns, const TPMatrix& A, int width,
                    int decimals);
// Rows 1..n of entries 1..m side by side, then an empty line.
void WriteDMatFormat(int n, int m, platform::TextFile& file, int width, int decimals, const rrarray& D);
// With the flag set: all entries row after row, each a blank and the real
// (width 14, 10 decimals), 64 on the first line and 65 on each later one.
void WriteDMatLong(bool flag, int n, int m, const rrarray& D, platform::TextFile& file);
// Row i holds entries 1..i, each a blank and the real (width 10, 8
// decimals); then an empty line.
void WriteLowerTriangle(int n, platform::TextFile& file, const TPMatrix& A);
// The same entries on one line.
void WriteLowerTriangleRun(int n, platform::TextFile& file, const TPMatrix& A);
// As WriteLowerTriangle with 4 decimals.
void WriteLowerTriangle4(int n, platform::TextFile& file, const TPMatrix& A);
void WriteLowerTriangleFormat(int n, platform::TextFile& file, const TPMatrix& A, int width, int decimals);

// --- Reader ------------------------------------------------------------------
// D new (n+1) x (m+1); row i of the file gives D[i][1..m], the rest of the
// line is skipped. A missing file, a line with fewer than m numbers or a text
// that is no number throws platform::IoError naming the file and line.
void ReadDMat(platform::TextFile& file, const std::string& name, int m, int n, rrarray& D);

}  // namespace malvexa
