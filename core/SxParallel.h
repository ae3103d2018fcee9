#pragma once
// The one place that decides how a row kernel is split across threads.
#include <functional>

namespace sx
{
/** Runs body (firstRow, endRow) over [begin, end) in strips on the shared
    worker pool, the caller taking a strip itself, and returns when all are
    done. Work below minRowsPerStrip rows per strip, or a call from inside a
    strip, runs on the calling thread. Strips must not write the same memory. */
void parallelRows (int begin, int end, int minRowsPerStrip, const std::function<void (int, int)>& body);

/** Caps the threads a strip run uses, the caller included (0: every
    processor). For benchmarks and tests that compare with one thread. */
void setStripThreadLimit (int threads);

/** The threads a strip run started here would use, the caller included
    (1 inside a strip). Kernels may size their work units by it; results must
    not depend on it. */
int stripThreadCount();

/** Rows per strip that keep about pixelsPerStrip pixels in each strip. */
inline int rowsForPixels (int rowWidth, int pixelsPerStrip = 1 << 16)
{
    return rowWidth <= 0 ? 1 : (pixelsPerStrip + rowWidth - 1) / rowWidth;
}
} // namespace sx
