#pragma once

#include <QString>

// A text as talvik-export's listings write it: backslashes, tabs, line breaks and the other control
// characters escaped ("\\", "\t", "\n", "\r", "\xHH"), so each chat or hit stays one line of fields.
QString listingField(const QString& text);
