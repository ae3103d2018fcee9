/*
 * Keeps programs in a vector ordered from oldest to newest insertion and finds them by linear
 * search. Lookups do not reorder entries, so eviction goes by insertion, not by use, and a search
 * by key alone gives the oldest match.
 */
#include "layers/gpu/ProgramCache.h"

#include <algorithm>

ProgramCache& ProgramCache::getInstance()
{
    // Never destroyed: its programs belong to a context that lives as long.
    static auto* cache = new ProgramCache();
    return *cache;
}

void ProgramCache::addEntry (std::shared_ptr<GLProgram> program, const std::string& key,
                             const std::string& fragmentSource, const std::string& vertexSource)
{
    // Dropping the duplicate first means that a replacement in a full cache evicts nothing else,
    // and the new entry counts as the newest.
    entries.erase (std::remove_if (entries.begin(), entries.end(), [&] (const Entry& e)
                   {
                       return e.key == key && e.fragmentSource == fragmentSource && e.vertexSource == vertexSource;
                   }),
                   entries.end());

    // Leaves room for one more: with 256 entries, 256 - 256 + 1 = 1 goes, and the push brings the
    // size back to 256.
    if (entries.size() >= maxEntries)
        entries.erase (entries.begin(), entries.begin() + (std::ptrdiff_t) (entries.size() - maxEntries + 1));

    entries.push_back ({ key, fragmentSource, vertexSource, std::move (program) });
}

void ProgramCache::removeEntry (const std::string& key)
{
    auto it = std::find_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.key == key; });
    if (it != entries.end())
        entries.erase (it);
}

std::shared_ptr<GLProgram> ProgramCache::find (const std::string& key) const
{
    for (const auto& e : entries)
        if (e.key == key)
            return e.program;
    return nullptr;
}

std::shared_ptr<GLProgram> ProgramCache::find (const std::string& key, const std::string& fragmentSource,
                                               const std::string& vertexSource) const
{
    for (const auto& e : entries)
        if (e.key == key && e.fragmentSource == fragmentSource && e.vertexSource == vertexSource)
            return e.program;
    return nullptr;
}
