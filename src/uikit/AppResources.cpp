/*
 * Registers the compiled-in resources once per run, however often it is called.
 */
#include "uikit/AppResources.h"

#include <QtGlobal>

void loadAppResources() {
    static const bool loaded = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    Q_UNUSED(loaded);
}
