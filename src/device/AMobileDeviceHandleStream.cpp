/*
 * Wraps an open phone file reference in a byte stream. Each Read, Write, Seek and SetSize goes
 * through the global entry table and records the library result in FLastErrCode, and Destroy
 * closes the reference on destruction. Read and Write also report their byte count to
 * OnProgressStep when it is set.
 */
#include "device/AMobileDeviceHandleStream.h"

#include "device/AMoblieDeviceFuncModule.h"
#include "device/DeviceError.h"
#include "device/DeviceGlobals.h"

QString hexCode(quint32 code) {
    // Pads to eight digits with zeros and upper-cases, so 0x1a gives "0000001A".
    return QStringLiteral("%1").arg(code, 8, 16, QLatin1Char('0')).toUpper();
}

TAMobileDeviceHandleStream::TAMobileDeviceHandleStream(afc_connection* Conn, qint64 Handle, quint8 OpenMode)
    : FConn(Conn), FHandle(Handle), FOpenMode(OpenMode) {}

TAMobileDeviceHandleStream::~TAMobileDeviceHandleStream() {
    Destroy();
}

void TAMobileDeviceHandleStream::Destroy() {
    if (FHandle == 0)
        return;
    if (DeviceFuncTable && DeviceFuncTable->lpf_AFCFileRefClose)
        FLastErrCode = static_cast<qint32>(DeviceFuncTable->lpf_AFCFileRefClose(FConn, FHandle));
    // Zeroing the handle after closing makes later calls, including the destructor's, return at
    // the check above.
    FHandle = 0;
}

qint32 TAMobileDeviceHandleStream::Read(void* Buffer, qint32 Count) {
    if (FOpenMode != AFC_MODE_READ)
        throw DeviceError(QStringLiteral("Stream open for write only"));
    if (Count <= 0)
        throw DeviceError(QStringLiteral("Stream Read Count error"));
    // length goes in as the requested count and comes back as the count the library reports read;
    // that count is what the progress step and the return value give.
    quint32 length = static_cast<quint32>(Count);
    const quint32 r = DeviceFuncTable && DeviceFuncTable->lpf_AFCFileRefRead
                          ? DeviceFuncTable->lpf_AFCFileRefRead(FConn, FHandle, Buffer, &length)
                          : 1u;
    FLastErrCode = static_cast<qint32>(r);
    if (r != 0)
        throw DeviceError(QStringLiteral("AFCFileRefRead error = 0x") + hexCode(r));
    if (OnProgressStep)
        OnProgressStep(this, length);
    return static_cast<qint32>(length);
}

qint32 TAMobileDeviceHandleStream::Write(const void* Buffer, qint32 Count) {
    if (FOpenMode != AFC_MODE_WRITE)
        throw DeviceError(QStringLiteral("Stream open for read only"));
    if (DeviceFuncTable && DeviceFuncTable->lpf_AFCFileRefWrite)
        FLastErrCode = static_cast<qint32>(
            DeviceFuncTable->lpf_AFCFileRefWrite(FConn, FHandle, Buffer, static_cast<quint32>(Count)));
    if (OnProgressStep)
        OnProgressStep(this, static_cast<quint32>(Count));
    return Count;
}

// Origin is ignored and the offset is returned as given; the library gets 0 as its own origin
// argument.
qint64 TAMobileDeviceHandleStream::Seek(qint64 Offset, SeekOrigin) {
    if (DeviceFuncTable && DeviceFuncTable->lpf_AFCFileRefSeek)
        FLastErrCode = static_cast<qint32>(
            DeviceFuncTable->lpf_AFCFileRefSeek(FConn, FHandle, static_cast<quint32>(Offset), 0));
    return Offset;
}

void TAMobileDeviceHandleStream::SetSize(qint64 NewSize) {
    if (DeviceFuncTable && DeviceFuncTable->lpf_AFCFileRefSetFileSize)
        FLastErrCode = static_cast<qint32>(
            DeviceFuncTable->lpf_AFCFileRefSetFileSize(FConn, FHandle, static_cast<quint32>(NewSize)));
}
