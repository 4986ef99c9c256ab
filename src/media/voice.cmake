# Voice messages: the conversion through the converter library and the audio engine (no widgets),
# and the voice player window.
find_package(Qt6 6.4 REQUIRED COMPONENTS Multimedia)

add_library(talvik_media_core STATIC
    RuntimeLibrary.cpp
    AudToWav.cpp
    VoiceFormat.cpp
    SilkProcess.cpp
    VoiceConverter.cpp
    PcmBuffer.cpp
    AudioOutput.h
    ClockOutput.cpp
    SinkOutput.cpp
    QtAudioEngine.cpp
    WaveformImage.cpp
)
target_link_libraries(talvik_media_core
    PUBLIC talvik_compile_settings talvik_base Qt6::Core Qt6::Gui Qt6::Multimedia
    PRIVATE talvik_aud_interface talvik_wav)
# Run from the build tree (tests, benchmarks), the SILK script is found where the build copies it.
target_compile_definitions(talvik_media_core PRIVATE
    TALVIK_BUILD_SILK_SCRIPT="${CMAKE_BINARY_DIR}/bin/silk/talvik-silk.js")
add_dependencies(talvik_media_core talvik_silk)

add_library(talvik_media_ui STATIC
    WaveformBox.cpp
    VoicePlayer.cpp
)
target_link_libraries(talvik_media_ui PUBLIC talvik_media_core talvik_uikit)
