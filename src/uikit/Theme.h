#pragma once

class QApplication;

// The program's light theme: one style sheet from the resources and a CJK-capable font.
namespace Theme {
// Returns false when the style sheet could not be loaded; the program then keeps the default look.
bool apply(QApplication& app);
}  // namespace Theme
