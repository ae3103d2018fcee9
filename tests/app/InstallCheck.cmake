# Installs the build into a fresh prefix and checks the desktop integration:
# the program, an entry named after the bundle identifier that hands files
# over as arguments, the project file types and the icon.
# The prefix is a temporary folder of this run's own: two runs in one build
# tree never install over each other.
set(id "com.korvolab.PrismalRimfold")
execute_process(COMMAND mktemp -d /tmp/prismal-install-check.XXXXXX OUTPUT_VARIABLE PREFIX
  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE made)
if(NOT made EQUAL 0 OR NOT IS_DIRECTORY "${PREFIX}")
  message(FATAL_ERROR "no temporary prefix")
endif()
function(fail text)
  file(REMOVE_RECURSE "${PREFIX}")
  message(FATAL_ERROR "${text}")
endfunction()
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  fail("cmake --install failed: ${rc}")
endif()
foreach(f bin/prismal-rimfold share/applications/${id}.desktop share/mime/packages/${id}.xml
          share/icons/hicolor/1024x1024/apps/${id}.png)
  if(NOT EXISTS "${PREFIX}/${f}")
    fail("missing ${f}")
  endif()
endforeach()
file(READ "${PREFIX}/share/applications/${id}.desktop" entry)
foreach(line "Exec=prismal-rimfold %F" "Icon=${id}" "application/x-prismal-rimfold-project;" "image/jpeg;")
  string(FIND "${entry}" "${line}" at)
  if(at LESS 0)
    fail("the desktop entry lacks '${line}'")
  endif()
endforeach()
file(READ "${PREFIX}/share/mime/packages/${id}.xml" mime)
foreach(glob "*.khp" "*.krp")
  string(FIND "${mime}" "pattern=\"${glob}\" case-sensitive=\"false\"" at)
  if(at LESS 0)
    fail("the project types lack ${glob}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
