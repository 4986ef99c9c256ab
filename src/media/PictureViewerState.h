#pragma once

// Where the picture viewer stands in the picture list. It outlives the viewer window, so the next
// opening starts from the last position when the clicked message is not in the list.
struct PictureViewerState {
    int PicIndex = 0;
    int PicCount = 0;
};
