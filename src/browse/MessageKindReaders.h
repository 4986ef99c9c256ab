#pragma once

#include "base/BoundedXml.h"
#include "browse/MessageKinds.h"

// The readers of the message kinds, one per family of bodies; MessageKinds.cpp picks one by the
// row's type. For the message kind readers only.
namespace MessageKinds {

Parsed readBody(int type, const QString& body, int nesting);
QString shortTextOf(int type, const QString& body, int nesting);

// An app message (type 49): links, files, forwarded records, quotes, transfers, …
void readAppMessage(const BoundedXml& tree, Parsed& p, int nesting);

// A forwarded record's <recordinfo> text into out's title, description and items.
void readRecordInfo(const QString& recordInfo, Parsed& out);
QString recordDisplay(const Parsed& p);

void readNotice(const BoundedXml& tree, Parsed& p);
void readLocation(const BoundedXml& tree, Parsed& p);
void readCard(const BoundedXml& tree, Parsed& p);
void readVideo(const BoundedXml& tree, Parsed& p);

}  // namespace MessageKinds
