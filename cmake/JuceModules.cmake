# JUCE's modules are compiled once, into one static library that every target
# links, with one set of settings for every translation unit.
# Debian's JUCE builds against the system's libpng and libjpeg.
pkg_check_modules(JUCE_SYS_PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JUCE_SYS_JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(JUCE_SYS_CURL REQUIRED IMPORTED_TARGET libcurl)
# Link-time optimisation is for what ships and what is measured: in Release
# every object carries both the optimiser's form and plain code ("fat"), the
# program, the plug-in and the benchmarks link with LTO (prismal_link_lto), and
# the tests link the plain code, so each of their links skips a whole-program
# pass of its own.
add_library(prismal_lto_objects INTERFACE)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(prismal_lto_objects INTERFACE $<$<CONFIG:Release>:-flto=auto -ffat-lto-objects>)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Every link is plain unless its target asks for LTO; the later flag wins.
  add_link_options($<$<CONFIG:Release>:-fno-lto>)
endif()
# Plain links go through lld, several times faster than the default linker on
# the test programs' debug information; GCC's LTO links need the default one.
find_program(PRISMAL_LLD ld.lld)
if(PRISMAL_LLD AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_link_options(-fuse-ld=lld)
endif()
function(prismal_link_lto target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(${target} PRIVATE $<$<CONFIG:Release>:-fuse-ld=bfd -flto=auto>)
  endif()
endfunction()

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
    prismal_lto_objects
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
