#pragma once

#include "device/AMobileDeviceHandleStream.h"

#include <QString>

class TAMoblieDevice;

// TAMobileDeviceFileStream: a device stream that opens a file on the phone by its path (used
// unchanged) over the device's file-service connection.
class TAMobileDeviceFileStream : public TAMobileDeviceHandleStream {
  public:
    // Raises "AFCFileRefOpen failed with error 0x…" when the file does not open.
    TAMobileDeviceFileStream(TAMoblieDevice& device, const QString& path, quint8 mode);

    quint32 OpenErrCode() const { return FLastErrCode; }

  private:
    quint32 FLastErrCode = 0;
};
