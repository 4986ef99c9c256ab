# Voice messages: conversion, audio engine and the voice player.

# Stand-ins for the converter library: one without the export, one that writes nothing, one that
# throws after writing. Each lands in a folder of its own under the converter's real file name.
foreach(fake NoExport Silent Throwing)
    add_library(tst_aud_${fake} SHARED fakeaud/${fake}Aud.cpp)
    target_link_libraries(tst_aud_${fake} PRIVATE talvik_aud_interface)
    set_target_properties(tst_aud_${fake} PROPERTIES OUTPUT_NAME Aud AUTOMOC OFF
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/fakeaud/${fake})
endforeach()

set(voice_test_definitions
    FAKE_AUD_DIR="${CMAKE_BINARY_DIR}/tests/fakeaud")

talvik_add_test(NAME tst_AudToWav LABEL media SOURCES tst_AudToWav.cpp
    LIBS talvik_media_core talvik_fixture)
talvik_add_test(NAME tst_PcmLevels LABEL media SOURCES tst_PcmLevels.cpp
    LIBS talvik_media_core)
talvik_add_test(NAME tst_AudioEngine LABEL media SOURCES tst_AudioEngine.cpp
    LIBS talvik_media_core)
talvik_add_test(NAME tst_VoicePlayer LABEL media SOURCES tst_VoicePlayer.cpp
    LIBS talvik_media_ui talvik_fixture talvik_test_support)
foreach(t tst_AudToWav tst_VoicePlayer)
    target_compile_definitions(${t} PRIVATE ${voice_test_definitions})
    add_dependencies(${t} Aud talvik_silk tst_aud_NoExport tst_aud_Silent tst_aud_Throwing)
endforeach()

# A private PulseAudio daemon with a null sink: a real sound device on machines without sound.
set(TALVIK_PULSE_DIR ${CMAKE_BINARY_DIR}/pulse-runtime)
add_test(NAME media_pulse_start COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/pulse_fixture.sh start ${TALVIK_PULSE_DIR})
add_test(NAME media_pulse_stop COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/pulse_fixture.sh stop ${TALVIK_PULSE_DIR})
set_tests_properties(media_pulse_start PROPERTIES FIXTURES_SETUP pulse LABELS media)
set_tests_properties(media_pulse_stop PROPERTIES FIXTURES_CLEANUP pulse LABELS media)
set_tests_properties(tst_AudioEngine tst_VoicePlayer PROPERTIES FIXTURES_REQUIRED pulse)
set_property(TEST tst_AudioEngine tst_VoicePlayer APPEND PROPERTY ENVIRONMENT
    "XDG_RUNTIME_DIR=${TALVIK_PULSE_DIR}")

# SILK voice needs Node and silk-wasm (scripts/deps.sh); the build copies our script beside the program.
talvik_add_test(NAME tst_VoiceConverter LABEL media SOURCES tst_VoiceConverter.cpp
    LIBS talvik_media_core talvik_browse_core talvik_fixture)
add_dependencies(tst_VoiceConverter Aud talvik_silk)
