talvik_add_test(NAME tst_PictureDecoder LABEL media
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PictureDecoder.cpp ${CMAKE_CURRENT_LIST_DIR}/PictureBytes.h
    LIBS talvik_picture_core talvik_fixture)
talvik_add_test(NAME tst_PictureBrowser LABEL media
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_PictureBrowser.cpp ${CMAKE_CURRENT_LIST_DIR}/PictureBytes.h
    LIBS talvik_picture_core talvik_fixture)
talvik_add_test(NAME tst_MediaWindows LABEL media
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_MediaWindows.cpp ${CMAKE_CURRENT_LIST_DIR}/PictureBytes.h
    LIBS talvik_picture_ui talvik_fixture talvik_test_support)
# wxgf pictures are made with ffmpeg's libx265 and checked against ffmpeg's own decode.
talvik_add_test(NAME tst_WxgfPicture LABEL media
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_WxgfPicture.cpp
    LIBS talvik_picture_core talvik_fixture)
# A real short film made by ffmpeg, played by Qt Multimedia under the offscreen platform.
talvik_add_test(NAME tst_VideoPlayer LABEL media
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_VideoPlayer.cpp
    LIBS talvik_video_ui talvik_fixture)
talvik_add_test(NAME tst_RecordWindow LABEL media
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_RecordWindow.cpp
    LIBS talvik_picture_ui talvik_fixture)
# The multimedia backend's threads are still running when the test ends, and the leak checker
# crashes walking them ("Tracer caught signal 11"); the other sanitizer checks stay on.
set_tests_properties(tst_VideoPlayer PROPERTIES
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:strict_string_checks=1:detect_stack_use_after_return=1")
