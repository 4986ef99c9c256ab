#pragma once

#include "device/ByteStream.h"
#include "device_abi/DeviceAbi.h"

#include <functional>

class TAMobileDeviceHandleStream;
using TProgressStep = std::function<void(TAMobileDeviceHandleStream* Sender, quint32 Step)>;

// TAMobileDeviceHandleStream: a byte stream over a file already open on the phone, read or
// written over the device's file-service connection. Seeks always count from the start.
class TAMobileDeviceHandleStream : public ByteStream {
  public:
    TAMobileDeviceHandleStream(afc_connection* Conn, qint64 Handle, quint8 OpenMode);
    ~TAMobileDeviceHandleStream() override;

    using ByteStream::Seek;
    using ByteStream::SetSize;
    void SetSize(qint64 NewSize) override;
    qint32 Read(void* Buffer, qint32 Count) override;
    qint32 Write(const void* Buffer, qint32 Count) override;
    qint64 Seek(qint64 Offset, SeekOrigin Origin) override;

    // Closes the file on the phone once; a second call closes nothing.
    void Destroy();

    qint64 Handle() const { return FHandle; }
    qint32 LastErrCode() const { return FLastErrCode; }
    TProgressStep OnProgressStep;

  protected:
    qint32 FLastErrCode = 0;
    afc_connection* FConn;
    qint64 FHandle;
    quint8 FOpenMode;
};

// The eight upper-case hexadecimal digits of a library result, as the stream errors show it.
QString hexCode(quint32 code);
