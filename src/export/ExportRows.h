#pragma once

#include "browse/MessageKindTable.h"

#include <QString>

// What the paged export reads of one grid row.
struct ExportRow {
    QString sender;   // des0: "我", "对方", a group member's name or empty
    QString time;     // time0
    int type = 0;     // type
    QString content;  // mes0
    QString localId;  // MesLocalID
    // The stored message (decoded, without a group's "<member>:\n"), for the kinds whose page block
    // is read from it (needsBody()); empty for the others, which the grid's text shows whole.
    QString body{};
    qint64 voiceMs = -1;  // a voice row: the length its XML states (voicelength), -1 when unknown

    // Videos, locations, cards, app messages and notices in XML.
    static bool needsBody(int type) { return MessageKindTable::readByKind(type); }
};

// The rows of the message grid in display order, for the paged export.
class ExportRowSource {
  public:
    virtual ~ExportRowSource() = default;
    virtual int rowCount() const = 0;
    virtual ExportRow row(int index) = 0;
};
