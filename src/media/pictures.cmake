# wxgf pictures hold HEVC, which FFmpeg's decoder library reads; its scaling library turns the
# decoded planes into RGB.
if(NOT TARGET PkgConfig::LIBAVCODEC)
    pkg_check_modules(LIBAVCODEC REQUIRED IMPORTED_TARGET libavcodec libavutil libswscale)
endif()

# picture_core: finding, decoding and saving message pictures and the viewer's stepping; no widgets.
add_library(talvik_picture_core STATIC
    ${CMAKE_CURRENT_LIST_DIR}/PictureList.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ResultPictureList.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PictureFiles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PictureDecoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HevcPicture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WxgfPicture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PngFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PictureBrowser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VideoFiles.cpp
)
target_link_libraries(talvik_picture_core PUBLIC talvik_compile_settings talvik_browse_core Qt6::Gui
    PRIVATE PkgConfig::LIBAVCODEC)

# picture_ui: the picture viewer, the text window, the forwarded record window and the large avatar
# window.
add_library(talvik_picture_ui STATIC
    ${CMAKE_CURRENT_LIST_DIR}/PictureArea.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SavePictureDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PictureViewer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LongTextEdit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RecordWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AvatarWindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MediaWindows.cpp
)
target_link_libraries(talvik_picture_ui PUBLIC talvik_picture_core talvik_uikit)
