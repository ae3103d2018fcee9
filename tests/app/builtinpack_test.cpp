// The shipped pack's built-in presets installed by a first start into an
// empty data folder.
#include "app/DocumentFileOperations.h"
#include "app/PrismalPhotoAppComponent.h"
#include "core/SxResourcePack.h"
#include "platform/AppPaths.h"

#include <gtest/gtest.h>

namespace
{
// Serves the pack file named by the build, so that the install and the expected bytes come from
// the same shipped data.
class ShippedPackApp : public PrismalPhotoAppComponent
{
public:
    // The most derived class joins the workers: a set's warm-up still asks
    // this class for the pack.
    ~ShippedPackApp() override { finishWorkers(); }
    juce::InputStream* getResourcePackOverride() override
    {
        // release() hands the stream over as a raw pointer, null when the pack file cannot be
        // opened.
        return juce::File (PRISMAL_CONTENT_PACK_FILE).createInputStream().release();
    }
};
} // namespace

TEST (ShippedBuiltInPresets, AFirstStartWritesEveryPresetOfTheThirteenGroups)
{
    const auto root = sx::AppPaths::dataFolder().getChildFile ("EffectPresets");
    // Presets from an earlier run would otherwise be counted and compared as if this install had
    // written them.
    root.deleteRecursively();
    sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
    ShippedPackApp app;
    resetResourcePackDirectory();
    EXPECT_TRUE (app.getFileOperations().installBuiltInPresets (false));

    const auto names = app.getEffectNames();
    ASSERT_EQ (names.size(), 13);
    for (const auto& category : names)
    {
        const auto items = getResourceGroupNames (category, true);
        // Without this floor a category with no entries and no files would pass the count check
        // below as 0 == 0.
        EXPECT_GE (items.size(), 8u) << category;
        const auto written = root.getChildFile (category).findChildFiles (juce::File::findFiles, false, "*.pre");
        EXPECT_EQ ((size_t) written.size(), items.size()) << category;
        for (const auto& item : items)
        {
            juce::HeapBlock<uint8_t> bytes;
            int length = 0;
            ASSERT_TRUE (loadResourceEntryBytes (category, item, bytes, length));
            juce::MemoryBlock file;
            ASSERT_TRUE (root.getChildFile (category).getChildFile (item).loadFileAsData (file)) << item;
            // Compares length and content; with the equal counts above, this rules out missing,
            // extra and altered presets.
            EXPECT_EQ (file, juce::MemoryBlock (bytes.get(), (size_t) length)) << category << "/" << item;
        }
    }
    resetResourcePackDirectory();
}
