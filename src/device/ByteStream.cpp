/*
 * Builds the shared stream operations on top of each stream's own Read, Write, Seek and SetSize.
 * It measures size by seeking, forwards the narrow-argument overloads, and reads or writes exact
 * counts, raising DeviceError when it falls short. It also copies from another stream piece by
 * piece.
 */
#include "device/ByteStream.h"

#include "device/DeviceError.h"

#include <algorithm>
#include <vector>

qint64 ByteStream::GetSize() {
    // The position is saved because seeking to the end moves it; the last seek puts it back, so
    // GetSize leaves the position where it was.
    const qint64 position = Seek(qint64(0), SeekOrigin::Current);
    const qint64 size = Seek(qint64(0), SeekOrigin::End);
    Seek(position, SeekOrigin::Beginning);
    return size;
}

void ByteStream::SetSize(qint32 NewSize) {
    SetSize(qint64(NewSize));
}

qint32 ByteStream::Seek(qint32 Offset, qint16 Origin) {
    return static_cast<qint32>(Seek(qint64(Offset), static_cast<SeekOrigin>(Origin)));
}

void ByteStream::ReadBuffer(void* Buffer, qint32 Count) {
    auto* bytes = static_cast<char*>(Buffer);
    qint32 got = 0;
    while (got < Count) {
        // Read may return fewer bytes than asked, so the loop asks again for the rest. A return of
        // 0 or less raises an error instead of looping forever.
        const qint32 n = Read(bytes + got, Count - got);
        if (n <= 0)
            throw DeviceError(QStringLiteral("Stream read error"));
        got += n;
    }
}

void ByteStream::WriteBuffer(const void* Buffer, qint32 Count) {
    if (Count > 0 && Write(Buffer, Count) != Count)
        throw DeviceError(QStringLiteral("Stream write error"));
}

qint64 ByteStream::CopyFrom(ByteStream& Source, qint64 Count) {
    if (Count <= 0)
        return 0;
    // Example: a Count of 100000 with a piece of 61440 allocates 61440 bytes and copies 61440 then
    // 38560. A Count below one piece allocates only Count bytes.
    std::vector<char> piece(static_cast<std::size_t>(std::min<qint64>(Count, kCopyPiece)));
    qint64 left = Count;
    while (left > 0) {
        const qint32 n = static_cast<qint32>(std::min<qint64>(left, kCopyPiece));
        Source.ReadBuffer(piece.data(), n);
        WriteBuffer(piece.data(), n);
        left -= n;
    }
    return Count;
}
