#pragma once

#include <QtGlobal>

enum class SeekOrigin : qint16 { Beginning = 0, Current = 1, End = 2 };

// ByteStream: the abstract byte stream under the device streams and the local file stream, with
// the operations in the platform stream's order and its copy routine.
class ByteStream {
  public:
    // The copy routine's piece: reads fill a piece before it is written.
    static constexpr qint32 kCopyPiece = 0xF000;

    virtual ~ByteStream() = default;

    virtual qint64 GetSize();
    virtual void SetSize(qint32 NewSize);
    virtual void SetSize(qint64 NewSize) = 0;
    virtual qint32 Read(void* Buffer, qint32 Count) = 0;
    virtual qint32 Write(const void* Buffer, qint32 Count) = 0;
    virtual qint32 Seek(qint32 Offset, qint16 Origin);
    virtual qint64 Seek(qint64 Offset, SeekOrigin Origin) = 0;

    qint64 Position() { return Seek(qint64(0), SeekOrigin::Current); }
    void SetPosition(qint64 position) { Seek(position, SeekOrigin::Beginning); }

    // Reads until Count bytes came; a read that yields nothing raises "Stream read error".
    void ReadBuffer(void* Buffer, qint32 Count);
    // Raises "Stream write error" when fewer than Count bytes were written.
    void WriteBuffer(const void* Buffer, qint32 Count);
    // Copies Count bytes from Source's current position, piece by piece; 0 copies nothing.
    qint64 CopyFrom(ByteStream& Source, qint64 Count);
};
