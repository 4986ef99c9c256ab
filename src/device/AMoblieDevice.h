#pragma once

#include "device_abi/DeviceAbi.h"

#include <QString>
#include <QStringList>

#include <mutex>

enum TJailBreakedStatus { jbsUnknown = 0, jbsTrue = 1, jbsFalse = 2 };

// The identity texts a connected phone reports.
struct TDeviceDetailInfo {
    QString DeviceName;
    QString DeviceClass;
    QString ProductType;
    QString ProductVersion;
    QString SerialNumber;
    QString ActivationState;
    QString BasebandVersion;
    QString BuildVersion;
    QString FirmwareVersion;
    QString IMEI;
    QString ICCID;
    QString IMSI;
    QString ModelNumber;
    QString PhoneNumber;
    QString SIMStatus;
    QString UDID;
};

// TAMoblieDevice: one phone. Connects a session and the file service, reads the phone's identity
// and offers path-based file operations over the shared entry table. Every operation holds the
// object's lock, so a disconnect arriving from the notification thread waits for the call under
// way and later calls see a disconnected device instead of a torn one.
class TAMoblieDevice {
  public:
    explicit TAMoblieDevice(am_device* device);
    TAMoblieDevice(const TAMoblieDevice&) = delete;
    TAMoblieDevice& operator=(const TAMoblieDevice&) = delete;
    ~TAMoblieDevice() = default;  // makes no library call

    bool Connect();
    bool DisConnect();
    QString GetAMDeviceCopyValue(am_device* device, const QString& Value);

    static QString FillPath(const QString& Path1, const QString& Path2);

    void GetDirectories(const QString& Path, QStringList& Dest);
    void GetFiles(const QString& Path, QStringList& Dest);
    bool IsDirectory(const QString& Path);
    qint32 GetFileSize(const QString& Path);
    // The size as 64 bits, for copying: a file over 2 GiB must not pass for an empty one.
    qint64 GetFileSize64(const QString& Path);
    void GetFileInfo(const QString& Path, qint32& Size, bool& IsDirectory);
    // name=value lines, as a keyed text list.
    void GetFileInfo(const QString& Path, QStringList& Dest);
    void GetKeyValueMap(afc_dictionary* dict, QStringList& Dest);
    QString Get_st_ifmt(const QString& Path);
    int GetFileType(const QString& Path);
    bool Exists(const QString& Path);
    bool CreateDirectory(const QString& Path);
    bool DeleteDirectory(const QString& Path);
    bool DeleteDirectory(const QString& Path, bool Recursive);
    bool DeleteFile(const QString& Path);
    bool Rename(const QString& SourceName, const QString& DestName);
    QString GetDirectoryRoot(const QString& Path) const;
    QString GetDeviceInfo();

    bool ReConnect() const;
    void setReConnect(bool value);
    am_device* Device() const;
    void setDevice(am_device* device);
    TDeviceDetailInfo DeviceDetailInfo() const;
    quint32 LastErrCode() const;
    TJailBreakedStatus JailBreakedStatus() const;
    bool Connected() const;
    QString CurrentDirectory() const;
    void setCurrentDirectory(const QString& directory);
    am_service* AFCHandle() const;
    afc_connection* AFConnection() const;

    // The value of a name in a name=value list, empty when absent.
    static QString valueOf(const QStringList& list, const QString& name);

  private:
    void ReadDeviceDetailInfo();
    void DeleteTree(const QString& p);
    void list(const QString& Path, QStringList& Dest, bool directories);
    // The "st_size" and "st_ifmt" of a path, trimmed; false when it has no information.
    bool sizeAndKind(const QString& Path, QString& size, QString& kind);
    CFStringRef name(const char* text) const;

    mutable std::recursive_mutex m_mutex;
    bool FReConnect = false;
    am_device* FDevice = nullptr;
    TDeviceDetailInfo FDeviceDetailInfo;
    quint32 FLastErrCode = 0;
    TJailBreakedStatus FJailBreakedStatus = jbsUnknown;
    bool FIsConnect = false;
    QString FCurrentDirectory;
    am_service* FAFCHandle = nullptr;
    afc_connection* FAFConnection = nullptr;
};
