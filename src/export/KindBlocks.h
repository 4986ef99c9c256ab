#pragma once

#include "browse/MessageKinds.h"

#include <QString>

#include <functional>

// The page blocks of the message kinds read from a stored body: a link card (title, description,
// source), a file with its name, size and a link to the copy, the reply over a quoted block, a
// forwarded record as an indented list, a video element over the copied film, a location with a map
// link, transfers and red packets as such. Every text is escaped; only http and https addresses
// become links, and those open without the page as referrer.
namespace KindBlocks {

// Links to the copies beside the pages; empty when a file was not copied (missing or refused).
struct Media {
    QString film;
    QString poster;
    QString attachment;
    QString mapPicture;
    bool filesWanted = true;  // false: the export was told not to carry them
};

// Appends text with face codes shown as pictures (PagedExport::appendText).
using AppendText = std::function<void(QString& out, const QString& text)>;

void append(QString& out, const MessageKinds::Parsed& parsed, const Media& media,
            const AppendText& appendText);

// "<a href=… rel=…>text</a>" for an http or https address; the escaped text alone for any other.
void appendWebLink(QString& out, const QString& url, const QString& text);

// A web map at the coordinates (https).
QString mapUrl(double latitude, double longitude);

// Nested records are expanded this deep; a deeper one shows its title.
inline constexpr int kMaxRecordDepth = 4;

}  // namespace KindBlocks
