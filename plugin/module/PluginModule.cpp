// The loadable module's one exported symbol. Everything else, the JUCE inside
// included, stays hidden, so a host's own copies of the same names never meet
// ours.
#include "plugin/PluginsMain.h"

extern "C" __attribute__ ((visibility ("default"))) void PluginMain (int16_t selector,
                                                                       sx::plugin::host::FilterRecord* record,
                                                                       intptr_t* data, int16_t* result)
{
    sx::plugin::PluginMain (selector, record, data, result);
}
