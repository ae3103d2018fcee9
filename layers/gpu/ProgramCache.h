#pragma once
// The process-wide cache of GPU programs, keyed by filter name.
#include "layers/gpu/GLProgram.h"

#include <memory>
#include <string>
#include <vector>

/** Programs shared between filters of one kind. Entries are held by shared
    ownership: a program replaced or evicted here lives on in the filters that
    still use it, and goes when the last of them lets it go. Used only on the
    render thread with the shared context current. */
class ProgramCache
{
public:
    ProgramCache() = default;
    virtual ~ProgramCache() = default;

    /** The one cache of the process (never destroyed). */
    static ProgramCache& getInstance();

    /** Stores the program under the key and its sources, replacing an entry
        with the same key and sources. */
    void addEntry (std::shared_ptr<GLProgram> program, const std::string& key,
                   const std::string& fragmentSource, const std::string& vertexSource = {});

    /** Forgets the first entry with the key (its program is not deleted
        while a filter holds it). */
    void removeEntry (const std::string& key);

    /** The first program stored under the key, whatever its sources. */
    std::shared_ptr<GLProgram> find (const std::string& key) const;

    /** The program stored under the key for exactly these sources. */
    std::shared_ptr<GLProgram> find (const std::string& key, const std::string& fragmentSource,
                                     const std::string& vertexSource) const;

    size_t size() const { return entries.size(); }

    /** Generated sources differ per blur size; beyond this many entries the
        oldest are forgotten so a dragged slider cannot grow the cache forever. */
    static constexpr size_t maxEntries = 256;

private:
    struct Entry
    {
        std::string key, fragmentSource, vertexSource;
        std::shared_ptr<GLProgram> program;
    };

    std::vector<Entry> entries;
};
