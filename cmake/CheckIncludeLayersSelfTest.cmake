cmake_minimum_required(VERSION 3.25)

# Runs CheckIncludeLayers.cmake on small trees of one file each and checks that it refuses exactly
# the includes it should. Run as: cmake -DWORK=<empty folder> -P CheckIncludeLayersSelfTest.cmake.

if(NOT WORK)
    message(FATAL_ERROR "WORK is not set")
endif()
set(checker ${CMAKE_CURRENT_LIST_DIR}/CheckIncludeLayers.cmake)

# Each case: the file's path in the tree | its include line | refused or kept.
set(cases
    "src/browse/Reader.cpp|#include <sqlite3.h>|refused"
    "src/search/Index.h|#  include \"sqlite3.h\"|refused"
    "src/backup/Entries.cpp|#include <sqlite3ext.h>|refused"
    "src/app/Window.cpp|\t#include<sqlite3.h>|refused"
    "src/store/Database.cpp|#include <sqlite3.h>|kept"
    "src/store/sub/Inner.cpp|#include <sqlite3.h>|kept"
    "src/browse/Note.cpp|// #include <sqlite3.h>|kept"
    "src/browse/Other.cpp|#include <sqlite3_helpers_of_ours.hpp>|kept"
    "tests/store/tst_Db.cpp|#include <sqlite3.h>|kept"
    "tools/fixture/Writer.cpp|#include <sqlite3.h>|kept"
    "bench/search/bench.cpp|#include <sqlite3.h>|kept"
    "libs/silk/Reader.cpp|#include <sqlite3.h>|kept"
)

set(failures "")
set(number 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 path)
    list(GET fields 1 include)
    list(GET fields 2 expected)
    math(EXPR number "${number} + 1")
    set(root ${WORK}/case${number})
    file(REMOVE_RECURSE ${root})
    file(WRITE ${root}/${path} "${include}\nint x;\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${checker}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(expected STREQUAL "refused")
        string(FIND "${output}" "${path}" named)
        if(result EQUAL 0 OR named EQUAL -1)
            string(APPEND failures "${path} (${include}): not refused\n${output}\n")
        endif()
    elseif(NOT result EQUAL 0)
        string(APPEND failures "${path} (${include}): refused\n${output}\n")
    endif()
endforeach()

if(failures)
    message(FATAL_ERROR "The layer check decided wrongly:\n${failures}")
endif()
message(STATUS "The layer check refuses SQLite's header outside the store, and only there.")
