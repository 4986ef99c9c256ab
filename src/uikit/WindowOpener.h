#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

// Secondary windows exist at most once: opening an open window brings it to the front and does
// nothing else; otherwise it is created and shown application-modal. Closing destroys it, and the
// QPointer slot clears itself, so the next opening creates it afresh.
template <typename Window>
Window* openWindowOnce(QPointer<Window>& slot, const std::function<Window*()>& create) {
    if (slot) {
        slot->raise();
        slot->activateWindow();
        return slot;
    }
    Window* window = create();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::ApplicationModal);
    slot = window;
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
