# Runs lupdate over the folders whose texts the console shows, against i18n/remote-debugger_en.ts.
#   cmake -DLUPDATE=<lupdate> -DMODE=update -P i18n/Translations.cmake
#       rewrites the .ts file: new texts come in unfinished, texts gone from the sources go.
#   cmake -DLUPDATE=<lupdate> -DMODE=check -DWORK_DIR=<folder> -P i18n/Translations.cmake
#       leaves it alone; fails when lupdate would change it or an entry has no finished
#       translation (the test translations_up_to_date).
# sim/ (the sandbox), the tests and the benchmarks speak English and are not translated.
set(folders app cloud codec http qml session util)
# No line numbers, so the file changes only when a text does; -I . finds the headers that the
# sources include from the repository root.
set(options -silent -locations none -no-obsolete -I .)
set(sourceDir "${CMAKE_CURRENT_LIST_DIR}/..")
set(tsFile "${CMAKE_CURRENT_LIST_DIR}/remote-debugger_en.ts")
get_filename_component(tsName "${tsFile}" NAME)

if(MODE STREQUAL "update")
  execute_process(COMMAND "${LUPDATE}" ${options} ${folders} -ts "${tsFile}"
    WORKING_DIRECTORY "${sourceDir}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lupdate failed (${rc})")
  endif()
  message(STATUS "Updated i18n/${tsName}: translate its unfinished entries and commit it.")
  return()
elseif(NOT MODE STREQUAL "check")
  message(FATAL_ERROR "MODE must be update or check")
endif()

# lupdate over a copy of the same name (the name gives the language).
file(MAKE_DIRECTORY "${WORK_DIR}")
set(copy "${WORK_DIR}/${tsName}")
file(COPY_FILE "${tsFile}" "${copy}")
execute_process(COMMAND "${LUPDATE}" ${options} ${folders} -ts "${copy}"
  WORKING_DIRECTORY "${sourceDir}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${rc})")
endif()
file(READ "${tsFile}" kept)
file(READ "${copy}" current)
set(fix "run: cmake --build <build-dir> --target rd_update_translations, translate, commit i18n/${tsName}")
if(NOT kept STREQUAL current)
  execute_process(COMMAND diff -u "${tsFile}" "${copy}")
  message(FATAL_ERROR "i18n/${tsName} does not hold the texts of the sources (diff above); ${fix}")
endif()
# An unfinished or empty translation would show the Chinese source text in the English interface.
string(REGEX MATCHALL "<source>[^<]*</source>[ \t\r\n]*<translation( type=\"unfinished\"[^>]*>[^<]*</translation>|/>|></translation>)"
  untranslated "${kept}")
if(untranslated)
  set(sources "")
  foreach(entry IN LISTS untranslated)
    string(REGEX REPLACE "^<source>([^<]*)</source>.*" "\\1" entry "${entry}")
    string(APPEND sources "\n  \"${entry}\"")
  endforeach()
  message(FATAL_ERROR "i18n/${tsName}: texts without a finished English translation:${sources}\n${fix}")
endif()
message(STATUS "i18n/${tsName} is current and complete")
