# The layer rules the folders stand for, checked by the build rather than by review.
#
#   app (window and command-line front ends)
#    -> export, media, device, online -> browse, backup -> store -> base
#   every _ui library -> uikit -> base
#
# talvik_check_core_layers(): configuration fails when talvik_base or a _core library of src/
# reaches Qt Widgets, directly or through what it links. Call it after add_subdirectory(src).
function(talvik_check_core_layers)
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
            endif()
        endforeach()
    endforeach()
endfunction()

# The include rule is checked by a test (it reads every source file, so it runs with the suite
# rather than at each configuration): see cmake/CheckIncludeLayers.cmake.
