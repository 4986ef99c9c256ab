#pragma once

// The style sheet, icons and help page are compiled into a static library, whose resource
// registration the linker drops unless something calls it; every user calls this first.
void loadAppResources();
