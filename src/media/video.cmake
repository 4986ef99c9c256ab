# video_ui: the video window over Qt Multimedia's player and video widget. Finding the files of a
# video message (VideoFiles) is in picture_core.
find_package(Qt6 6.4 REQUIRED COMPONENTS Multimedia MultimediaWidgets)
add_library(talvik_video_ui STATIC ${CMAKE_CURRENT_LIST_DIR}/VideoPlayer.cpp)
target_link_libraries(talvik_video_ui PUBLIC talvik_picture_core talvik_uikit Qt6::Multimedia
    Qt6::MultimediaWidgets)
