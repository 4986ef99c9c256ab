/*
 * Opens a phone file by its UTF-8 path and hands the returned reference to the base handle stream,
 * which closes it later.
 */
#include "device/AMobileDeviceFileStream.h"

#include "device/AMoblieDevice.h"
#include "device/AMoblieDeviceFuncModule.h"
#include "device/DeviceError.h"
#include "device/DeviceGlobals.h"

TAMobileDeviceFileStream::TAMobileDeviceFileStream(TAMoblieDevice& device, const QString& path, quint8 mode)
    : TAMobileDeviceHandleStream(device.AFConnection(), 0, mode) {
    const QByteArray utf8 = path.toUtf8();
    int64_t reference = 0;
    // An unbound entry counts as error 1; on any error the throw leaves FHandle at 0, so the base
    // destructor closes nothing.
    const quint32 r = DeviceFuncTable && DeviceFuncTable->lpf_AFCFileRefOpen
                          ? DeviceFuncTable->lpf_AFCFileRefOpen(FConn, utf8.constData(), mode, 0, &reference)
                          : 1u;
    FLastErrCode = r;
    if (r != 0)
        throw DeviceError(QStringLiteral("AFCFileRefOpen failed with error 0x") + hexCode(r));
    FHandle = reference;
}
