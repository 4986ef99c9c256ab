# One place for the compile settings every target of ours carries.
add_library(talvik_compile_settings INTERFACE)
target_compile_options(talvik_compile_settings INTERFACE -Wall -Wextra -Wold-style-cast)
target_compile_definitions(talvik_compile_settings INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_STRICT_ITERATORS
    QT_DISABLE_DEPRECATED_BEFORE=0x060400)
target_include_directories(talvik_compile_settings INTERFACE ${PROJECT_SOURCE_DIR}/src)

# talvik_links_widgets(target result): whether Qt6::Widgets is among the libraries the target
# links, directly or through other targets.
function(talvik_links_widgets target result)
    set(pending ${target})
    set(seen "")
    set(found FALSE)
    while(pending)
        list(POP_FRONT pending current)
        if(current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        if(current MATCHES "^Qt[0-9]*::Widgets$")
            set(found TRUE)
            break()
        endif()
        if(NOT TARGET ${current})
            continue()
        endif()
        get_target_property(imported ${current} IMPORTED)
        set(links "")
        if(NOT imported)
            get_target_property(direct ${current} LINK_LIBRARIES)
            if(direct)
                list(APPEND links ${direct})
            endif()
        endif()
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND links ${interface})
        endif()
        foreach(link ${links})
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            list(APPEND pending ${link})
        endforeach()
    endwhile()
    set(${result} ${found} PARENT_SCOPE)
endfunction()

# talvik_add_test(NAME name LABEL area SOURCES ... LIBS ...): one QtTest executable registered with CTest.
function(talvik_add_test)
    cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE talvik_compile_settings Qt6::Test ${T_LIBS})
    # Tests compare against many plain literals; the program itself keeps the strict cast rule.
    target_compile_options(${T_NAME} PRIVATE -UQT_NO_CAST_FROM_ASCII)
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(TARGET all_tests)
        add_dependencies(all_tests ${T_NAME})
    endif()
    # Tests that need neither windows nor an outside program also carry the label "core" and are
    # built by the target core_tests: the sanitizer run (scripts/test-sanitize) takes those.
    talvik_links_widgets(${T_NAME} widgets)
    if(NOT widgets AND NOT T_NAME IN_LIST talvik_outside_program_tests AND TARGET core_tests)
        list(APPEND T_LABEL core)
        add_dependencies(core_tests ${T_NAME})
    endif()
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TALVIK_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
        TIMEOUT 300)
endfunction()
