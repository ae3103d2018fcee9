# JUCE's modules are compiled once, into one static library that every target
# links, with one set of settings for every translation unit.
# Debian's JUCE builds against the system's libpng and libjpeg.
pkg_check_modules(JUCE_SYS_PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JUCE_SYS_JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(JUCE_SYS_CURL REQUIRED IMPORTED_TARGET libcurl)
add_library(juce_modules STATIC)
target_link_libraries(juce_modules
  PRIVATE
    juce::juce_core
    juce::juce_data_structures
    juce::juce_events
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra
    juce::juce_opengl
  PUBLIC
    juce::juce_recommended_config_flags
    juce::juce_recommended_lto_flags
    PkgConfig::JUCE_SYS_PNG
    PkgConfig::JUCE_SYS_JPEG
    PkgConfig::JUCE_SYS_CURL)
target_compile_definitions(juce_modules PUBLIC
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=1
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_STANDALONE_APPLICATION=1
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  DONT_SET_USING_JUCE_NAMESPACE=1)
# Hand the modules' include paths and availability flags on to every user,
# as system includes.
target_include_directories(juce_modules SYSTEM INTERFACE
  $<TARGET_PROPERTY:juce_modules,INCLUDE_DIRECTORIES>)
target_compile_definitions(juce_modules INTERFACE
  $<TARGET_PROPERTY:juce_modules,COMPILE_DEFINITIONS>)
set_target_properties(juce_modules PROPERTIES
  POSITION_INDEPENDENT_CODE ON)
