cmake_minimum_required(VERSION 3.25)

# Checks that every source file includes only headers of the folders its layer may use.
# Run as: cmake -DROOT=<repository> [-DCORE_SOURCES=<list file>] -P CheckIncludeLayers.cmake.
# Prints every breach and fails when there is one.
#
# The allowed folders of each src/ area (its own folder is always allowed). A folder not listed
# here is checked against nothing: add a new area here when it is created.
set(allowed_base "")
set(allowed_uikit base)
set(allowed_store base uikit)
set(allowed_browse base uikit store)
set(allowed_search base store browse)
set(allowed_media base uikit store browse aud)
set(allowed_backup base store)
set(allowed_online base uikit)
set(allowed_export base uikit store browse media online)
set(allowed_device base uikit store backup device_abi)
# The device libraries' binary interface is shared, without Qt, with the run-time libraries.
set(allowed_device_abi "")

# Every folder an include may name: the src/ areas and the run-time libraries' include folders.
set(known base uikit store browse search media backup online export device app device_abi aud simdevice)

if(NOT ROOT)
    message(FATAL_ERROR "ROOT is not set")
endif()

set(breaches "")

# check_file(file area allowed...): records includes of known folders outside area and allowed.
function(check_file file area)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z_]+/")
    foreach(line ${lines})
        string(REGEX MATCH "\"([a-z_]+)/" _ "${line}")
        set(folder ${CMAKE_MATCH_1})
        if(NOT folder IN_LIST known OR folder STREQUAL area OR folder IN_LIST ARGN)
            continue()
        endif()
        file(RELATIVE_PATH relative ${ROOT} ${file})
        string(STRIP "${line}" line)
        set(breaches "${breaches}${relative}: ${line} (${area} may use: ${ARGN})\n" PARENT_SCOPE)
    endforeach()
endfunction()

# refuse_includes(file pattern reason): records every include of file whose quoted name starts
# with pattern (a regular expression).
function(refuse_includes file pattern reason)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"${pattern}")
    foreach(line ${lines})
        file(RELATIVE_PATH relative ${ROOT} ${file})
        string(STRIP "${line}" line)
        set(breaches "${breaches}${relative}: ${line} (${reason})\n")
    endforeach()
    set(breaches "${breaches}" PARENT_SCOPE)
endfunction()

macro(check_tree folder area)
    file(GLOB_RECURSE files ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
    foreach(file ${files})
        check_file(${file} ${area} ${ARGN})
    endforeach()
endmacro()

# src/: each area against its list; the device ABI folder on its own.
foreach(area base uikit store browse search media backup online export)
    check_tree(src/${area} ${area} ${allowed_${area}})
endforeach()
file(GLOB_RECURSE device_files ${ROOT}/src/device/*.h ${ROOT}/src/device/*.cpp)
foreach(file ${device_files})
    if(file MATCHES "/src/device/abi/")
        check_file(${file} device_abi)
    else()
        check_file(${file} device ${allowed_device})
    endif()
endforeach()

# The run-time libraries link no Qt and none of the program's libraries: only the interfaces.
file(GLOB lib_folders LIST_DIRECTORIES true ${ROOT}/libs/*)
foreach(lib ${lib_folders})
    if(IS_DIRECTORY ${lib})
        get_filename_component(name ${lib} NAME)
        check_tree(libs/${name} ${name} device_abi aud simdevice)
    endif()
endforeach()

# SQLite's own interface is the store's: every other part of the program goes through its
# statement class (store/Database.h). Tests, tools, benchmarks and libraries may still call it.
file(GLOB_RECURSE program_sources ${ROOT}/src/*.h ${ROOT}/src/*.cpp)
foreach(file ${program_sources})
    file(RELATIVE_PATH relative ${ROOT} ${file})
    if(relative MATCHES "^src/store/")
        continue()
    endif()
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]sqlite3[a-z]*\\.h[>\"]")
    foreach(line ${lines})
        string(STRIP "${line}" line)
        set(breaches "${breaches}${relative}: ${line} (only src/store uses SQLite itself)\n")
    endforeach()
endforeach()

# Nothing outside the front ends includes the main window: among the tests only those of the
# window (tests/app) and their harness (tests/support/mainwindow) do, among the tools only the
# screenshot tool, which draws the window.
set(front_end_users tests/app tests/support/mainwindow tools/screenshot)
file(GLOB_RECURSE others ${ROOT}/tests/*.h ${ROOT}/tests/*.cpp ${ROOT}/tools/*.h ${ROOT}/tools/*.cpp
    ${ROOT}/bench/*.h ${ROOT}/bench/*.cpp)
foreach(file ${others})
    file(RELATIVE_PATH relative ${ROOT} ${file})
    set(exempt FALSE)
    foreach(user ${front_end_users})
        if(relative MATCHES "^${user}/")
            set(exempt TRUE)
        endif()
    endforeach()
    if(NOT exempt)
        refuse_includes(${file} "app/" "only src/app and ${front_end_users} use app/")
    endif()
endforeach()

# The _core libraries and base use no widget kit: their files (listed by the configuration in
# CORE_SOURCES) include neither uikit/ nor app/, although their folder's _ui files may.
if(CORE_SOURCES)
    if(NOT EXISTS ${CORE_SOURCES})
        message(FATAL_ERROR "${CORE_SOURCES} is missing: configure the build first")
    endif()
    file(STRINGS ${CORE_SOURCES} core_files)
    foreach(file ${core_files})
        if(NOT EXISTS ${file})
            continue()
        endif()
        refuse_includes(${file} "(uikit|app)/" "a _core library or base uses no widget kit")
    endforeach()
endif()

# An include that climbs out of its folder ("../x/y.h") would pass unseen by the rules above: every
# include names its folder from src/ (or from a target's include folder) instead.
file(GLOB_RECURSE all_sources ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/libs/*.h ${ROOT}/libs/*.cpp
    ${ROOT}/tests/*.h ${ROOT}/tests/*.cpp ${ROOT}/tools/*.h ${ROOT}/tools/*.cpp ${ROOT}/bench/*.h ${ROOT}/bench/*.cpp)
foreach(file ${all_sources})
    if(file MATCHES "/node_modules/")
        continue()
    endif()
    refuse_includes(${file} "\\.\\./" "name the folder, not a path that climbs out")
endforeach()

if(breaches)
    message(FATAL_ERROR "Includes that break the layer rules:\n${breaches}")
endif()
message(STATUS "Every include keeps to its layer.")
