#pragma once

class QWidget;

// Makes the Esc key close a secondary window, as it closes a dialog, wherever the focus is in it.
void closeOnEscape(QWidget* window);
