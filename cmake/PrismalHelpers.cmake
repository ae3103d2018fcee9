# prismal_add_library(name DEPS ... [RECURSE [EXCLUDE_DIRS ...]]): one static
# library per subsystem folder, built from every .cpp in that folder, or with
# RECURSE in its subfolders too (a subsystem split by role stays one library).
function(prismal_add_library name)
  cmake_parse_arguments(ARG "RECURSE" "" "DEPS;SOURCES;EXCLUDE_DIRS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    foreach(ex ${ARG_EXCLUDE_DIRS})
      list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${ex}/")
    endforeach()
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${name} STATIC ${srcs} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} juce_modules Threads::Threads)
  target_compile_options(${name} PRIVATE ${PRISMAL_WARNINGS})
endfunction()

# prismal_add_tests(dir DEPS ...): one GoogleTest executable per *_test.cpp in
# tests/<dir>, so one area's test cannot break another's build.
function(prismal_add_tests dir)
  cmake_parse_arguments(ARG "" "LABEL" "DEPS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
  foreach(t ${tests})
    get_filename_component(stem ${t} NAME_WE)
    string(REPLACE "/" "_" prefix ${dir})
    set(exe ${prefix}_${stem})
    add_executable(${exe} ${t})
    target_link_libraries(${exe} PRIVATE test_support ${ARG_DEPS})
    target_compile_options(${exe} PRIVATE ${PRISMAL_WARNINGS})
    # A test that puts windows on the screen runs on an X server of its own:
    # ctest runs tests in parallel, and a shared display lends keyboard focus
    # and the pointer to whichever test opened a window last.
    file(STRINGS ${t} on_screen REGEX "addToDesktop|TestMainWindow[^;]*true|AppWindowHarness")
    if(on_screen)
      set_target_properties(${exe} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/own-display.sh)
    endif()
    set(props ENVIRONMENT "LP_NUM_THREADS=2")
    if(PRISMAL_SANITIZER_TEST_ENV)
      list(APPEND props ENVIRONMENT_MODIFICATION ${PRISMAL_SANITIZER_TEST_ENV})
    endif()
    # Labelled by area unless told otherwise, so one area's tests run alone
    # (ctest -L).
    if(NOT ARG_LABEL)
      set(ARG_LABEL ${prefix})
    endif()
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${ARG_LABEL} ${props})
  endforeach()
endfunction()
