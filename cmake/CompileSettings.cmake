# One place for the compile settings every target of ours carries.
add_library(talvik_compile_settings INTERFACE)
target_compile_options(talvik_compile_settings INTERFACE -Wall -Wextra -Wold-style-cast)
target_compile_definitions(talvik_compile_settings INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_STRICT_ITERATORS
    QT_DISABLE_DEPRECATED_BEFORE=0x060400)
target_include_directories(talvik_compile_settings INTERFACE ${PROJECT_SOURCE_DIR}/src)

# talvik_add_test(NAME name LABEL area SOURCES ... LIBS ...): one QtTest executable registered with CTest.
function(talvik_add_test)
    cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE talvik_compile_settings Qt6::Test ${T_LIBS})
    # Tests compare against many plain literals; the program itself keeps the strict cast rule.
    target_compile_options(${T_NAME} PRIVATE -UQT_NO_CAST_FROM_ASCII)
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES LABELS ${T_LABEL}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TALVIK_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
        TIMEOUT 300)
endfunction()
