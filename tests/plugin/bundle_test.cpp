// The bundle's Info.plist, read as the application's installer reads it: a
// property set in its XML form.
#include <gtest/gtest.h>

#include "core/SxPropertySet.h"

TEST (PluginBundle, InfoPlistReadsAsAPropertySet)
{
    const juce::File bundle (PRISMAL_PLUGIN_BUNDLE);
    // parse gives null when the file is absent or is not well-formed XML, so the pointer is
    // asserted before its first use.
    auto xml = juce::XmlDocument::parse (bundle.getChildFile ("Contents/Info.plist"));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("plist"));
    SxPropertySet info;
    info.restoreFromXml (*xml);
    const std::pair<const char*, const char*> expected[] = {
        { "CFBundleIdentifier", "com.korvolab.PrismalRimfold.Plugin" },
        { "CFBundleName", "PrismalRimfoldPlugin" },
        { "CFBundleExecutable", "PrismalRimfoldPlugin.so" },
        { "PluginMenuName", "Prismal Rimfold" },
        { "PluginCategory", "Korvolab" },
        { "PluginImageModes", "Grayscale8 Grayscale16 RGB8 RGB16" },
        { "PluginEntryPoint", "PluginMain" },
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every wrong key by name.
    for (auto& [key, value] : expected)
        EXPECT_EQ (info.getValue (key), value) << key;
    // The file name has to agree with the CFBundleExecutable value above; a bundle whose two names
    // differ fails one of the checks.
    EXPECT_TRUE (bundle.getChildFile ("Contents/Linux/PrismalRimfoldPlugin.so").existsAsFile());
}
