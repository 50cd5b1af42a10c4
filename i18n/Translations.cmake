# Runs lupdate over the sources of each translation in i18n/:
#   remote-debugger_en.ts  the folders whose texts the console shows (Chinese sources, English)
#   rd-exec_zh_CN.ts       rd-exec's own texts (English sources, Chinese)
#   cmake -DLUPDATE=<lupdate> -DMODE=update -P i18n/Translations.cmake
#       rewrites the .ts files: new texts come in unfinished, texts gone from the sources go.
#   cmake -DLUPDATE=<lupdate> -DMODE=check -DWORK_DIR=<folder> -P i18n/Translations.cmake
#       leaves them alone; fails when lupdate would change one or an entry has no finished
#       translation (the test translations_up_to_date).
# sim/ (the sandbox), the tests and the benchmarks speak English and are not translated.
set(translations "remote-debugger_en|app cloud codec http platform qml session target util" "rd-exec_zh_CN|cli")
# No line numbers, so a file changes only when a text does; -I . finds the headers that the
# sources include from the repository root.
set(options -silent -locations none -no-obsolete -I .)
set(sourceDir "${CMAKE_CURRENT_LIST_DIR}/..")

if(NOT MODE STREQUAL "update" AND NOT MODE STREQUAL "check")
  message(FATAL_ERROR "MODE must be update or check")
endif()

set(problems "")
foreach(translation IN LISTS translations)
  string(REPLACE "|" ";" parts "${translation}")
  list(GET parts 0 name)
  list(GET parts 1 folderText)
  separate_arguments(folders UNIX_COMMAND "${folderText}")
  set(tsName "${name}.ts")
  set(tsFile "${CMAKE_CURRENT_LIST_DIR}/${tsName}")
  set(fix "run: cmake --build <build-dir> --target rd_update_translations, translate, commit i18n/${tsName}")

  if(MODE STREQUAL "update")
    execute_process(COMMAND "${LUPDATE}" ${options} ${folders} -ts "${tsFile}"
      WORKING_DIRECTORY "${sourceDir}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "lupdate failed (${rc}) on i18n/${tsName}")
    endif()
    message(STATUS "Updated i18n/${tsName}: translate its unfinished entries and commit it.")
    continue()
  endif()

  # lupdate over a copy of the same name (the name gives the language).
  file(MAKE_DIRECTORY "${WORK_DIR}")
  set(copy "${WORK_DIR}/${tsName}")
  file(COPY_FILE "${tsFile}" "${copy}")
  execute_process(COMMAND "${LUPDATE}" ${options} ${folders} -ts "${copy}"
    WORKING_DIRECTORY "${sourceDir}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "lupdate failed (${rc}) on i18n/${tsName}")
  endif()
  file(READ "${tsFile}" kept)
  file(READ "${copy}" current)
  if(NOT kept STREQUAL current)
    execute_process(COMMAND diff -u "${tsFile}" "${copy}")
    string(APPEND problems "\ni18n/${tsName} does not hold the texts of the sources (diff above); ${fix}")
  endif()
  # An unfinished or empty translation would show the source text in the other language.
  string(REGEX MATCHALL "<source>[^<]*</source>[ \t\r\n]*<translation( type=\"unfinished\"[^>]*>[^<]*</translation>|/>|></translation>)"
    untranslated "${kept}")
  if(untranslated)
    set(sources "")
    foreach(entry IN LISTS untranslated)
      string(REGEX REPLACE "^<source>([^<]*)</source>.*" "\\1" entry "${entry}")
      string(APPEND sources "\n  \"${entry}\"")
    endforeach()
    string(APPEND problems "\ni18n/${tsName}: texts without a finished translation:${sources}\n${fix}")
  else()
    message(STATUS "i18n/${tsName} is current and complete")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
