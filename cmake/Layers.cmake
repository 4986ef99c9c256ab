# The layer rules the folders stand for, checked by the build rather than by review.
#
#   app (window and command-line front ends)
#    -> export, media, device, online -> browse, backup -> store -> base
#   every _ui library -> uikit -> base
#
# talvik_check_core_layers(): configuration fails when talvik_base or a _core library of src/
# reaches Qt Widgets, directly or through what it links. It also lists the sources of those
# libraries (and the headers beside them) in ${TALVIK_CORE_SOURCES_FILE}, where the include test
# checks that none of them includes the widget kit, even a header of it that needs no widgets to
# compile. Call it after add_subdirectory(src).
set(TALVIK_CORE_SOURCES_FILE ${CMAKE_BINARY_DIR}/layer_core_sources.txt)
function(talvik_check_core_layers)
    set(core_sources "")
    file(GLOB areas LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/src/*)
    foreach(area ${areas})
        if(NOT EXISTS ${area}/CMakeLists.txt)
            continue()
        endif()
        get_property(targets DIRECTORY ${area} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target ${targets})
            if(target STREQUAL "talvik_base" OR target MATCHES "_core$")
                talvik_links_widgets(${target} widgets)
                if(widgets)
                    message(FATAL_ERROR "${target} reaches Qt Widgets; base and _core libraries must "
                        "stay free of widgets (move the widget code to the area's _ui library or to uikit).")
                endif()
                get_target_property(sources ${target} SOURCES)
                get_target_property(folder ${target} SOURCE_DIR)
                foreach(source ${sources})
                    if(source MATCHES "\\.(cpp|h)$")
                        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${folder})
                        list(APPEND core_sources ${source})
                        string(REGEX REPLACE "\\.cpp$" ".h" header ${source})
                        if(EXISTS ${header})
                            list(APPEND core_sources ${header})
                        endif()
                    endif()
                endforeach()
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES core_sources)
    string(REPLACE ";" "\n" lines "${core_sources}")
    file(WRITE ${TALVIK_CORE_SOURCES_FILE} "${lines}\n")
endfunction()

# The include rule is checked by a test (it reads every source file, so it runs with the suite
# rather than at each configuration): see cmake/CheckIncludeLayers.cmake.
