#pragma once

#include "browse/DateRange.h"

#include <QString>
#include <QTextStream>

// "talvik-export search FOLDER ACCOUNT TEXT [--chat USER]": every message of the account holding
// the text, newest first, one tab-separated line each. Brings the account's search index up to
// date first. Returns the exit code: 0 with hits, 1 with none or on an error.
namespace SearchCommand {
int run(const QString& folder, const QString& account, const QString& text, const QString& chatUserName,
        const DateRange& dates, QTextStream& out, QTextStream& err);
}
