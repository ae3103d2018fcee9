/*
 * Puts preset files and folders into natural order, so that "Look 9" comes before "Look 10". Both
 * sorts reduce an entry to its file name and hand each pair to one comparison, which walks the two
 * lower-cased names in step and passes stretches of digits to a helper that moves both positions
 * on.
 */
#include "panels/presets/PresetFileOrder.h"

#include <algorithm>

namespace
{
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

// Compares the digit runs starting at ia and ib and moves both past them.
int compareDigitRuns (const char* a, size_t na, size_t& ia, const char* b, size_t nb, size_t& ib)
{
    // With the zeros gone, the longer run is the larger number: "10" leaves two digits against one
    // for "9". "007" and "7" both leave "7" and count as equal.
    auto skipZeros = [] (const char* s, size_t n, size_t& i) {
        while (i < n && s[i] == '0')
            ++i;
    };
    skipZeros (a, na, ia);
    skipZeros (b, nb, ib);
    size_t ea = ia, eb = ib;
    while (ea < na && isDigit (a[ea]))
        ++ea;
    while (eb < nb && isDigit (b[eb]))
        ++eb;

    int result = 0;
    if (ea - ia != eb - ib)
        result = ea - ia < eb - ib ? -1 : 1;
    else
        for (size_t k = 0; k < ea - ia && result == 0; ++k)
            if (a[ia + k] != b[ib + k])
                result = a[ia + k] < b[ib + k] ? -1 : 1;
    ia = ea;
    ib = eb;
    return result;
}
} // namespace

int PresetFileOrder::compareNames (const juce::String& nameA, const juce::String& nameB)
{
    const auto la = nameA.toLowerCase().toStdString();
    const auto lb = nameB.toLowerCase().toStdString();
    const char* a = la.data();
    const char* b = lb.data();
    const size_t na = la.size(), nb = lb.size();
    size_t ia = 0, ib = 0;

    while (ia < na && ib < nb)
    {
        const bool da = isDigit (a[ia]), db = isDigit (b[ib]);
        if (da && db)
        {
            if (const int r = compareDigitRuns (a, na, ia, b, nb, ib))
                return r;
            // An equal run has already moved both positions, so the steps at the end of the loop
            // are passed over.
            continue;
        }
        if (da != db)
            return da ? -1 : 1;
        // Bytes above 127 turn negative here, so "é" sorts before "a".
        const auto ca = (signed char) a[ia], cb = (signed char) b[ib];
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++ia;
        ++ib;
    }
    if (ia < na)
        return 1;
    if (ib < nb)
        return -1;
    return 0;
}

int PresetFileOrder::compareFiles (const juce::File& a, const juce::File& b)
{
    return compareNames (a.getFileName(), b.getFileName());
}

void PresetFileOrder::sort (juce::Array<juce::File>& files)
{
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) { return compareFiles (a, b) < 0; });
}

void PresetFileOrder::sort (juce::StringArray& paths)
{
    std::sort (paths.begin(), paths.end(), [] (const juce::String& a, const juce::String& b) {
        return compareNames (a.fromLastOccurrenceOf ("/", false, false), b.fromLastOccurrenceOf ("/", false, false)) < 0;
    });
}
