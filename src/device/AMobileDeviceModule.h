#pragma once

#include "device/AMoblieDeviceFuncModule.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class TAMoblieDevice;
class TAMobileDeviceModule;

using TDeviceConnectEvent = std::function<void(TAMobileDeviceModule* Sender, TAMoblieDevice* Device)>;

// TAMobileDeviceModule: binds the device libraries at run time, subscribes to device notifications
// and keeps one device object per phone seen, keyed by DeviceKey in order of first arrival. Its
// events are raised on the library's notification thread; owners move them to their own thread.
class TAMobileDeviceModule {
  public:
    TAMobileDeviceModule();
    TAMobileDeviceModule(const TAMobileDeviceModule&) = delete;
    TAMobileDeviceModule& operator=(const TAMobileDeviceModule&) = delete;
    // Ends the subscription (so no event reaches a destroyed module), then destroys the device
    // objects in list order without disconnecting them, and the entry table. The libraries stay
    // loaded.
    ~TAMobileDeviceModule();

    bool InitialModule();
    bool Subscribe();

    TAMoblieDevice* GetDevice(int index) const;
    int GetCount() const;
    TAMoblieDevice* Item(int index) const { return GetDevice(index); }
    int Count() const { return GetCount(); }

    quint32 LastErrCode() const { return FLastErrCode; }
    TAMoblieDeviceFuncModule* FuncTable() const { return m_table.get(); }

    TDeviceConnectEvent OnDeviceConnect;
    TDeviceConnectEvent OnDeviceDisconnect;

    void* hiTunesMobileDeviceModule = nullptr;
    void* hCoreFoundationModule = nullptr;
    am_device_notification* p_AMDeviceNotification = nullptr;

    // The notification entry handed to the library.
    static void NotificationEntry(am_device_notification_callback_info* info);
    void DoNotification(const am_device_notification_callback_info* info);

    // 16 upper-case hexadecimal digits: device_id then product_id, 8 each.
    static QString DeviceKey(const am_device* device);

  private:
    void DoDeviceConnect(am_device* device);
    void DoDeviceDisconnect(am_device* device);
    void DoDeviceUnsubscribe(am_device* device);
    TAMoblieDevice* find(const QString& key) const;

    quint32 FLastErrCode = 0;
    mutable std::mutex m_listMutex;
    std::unique_ptr<std::vector<std::pair<QString, std::unique_ptr<TAMoblieDevice>>>> FDeviceList;
    std::unique_ptr<TAMoblieDeviceFuncModule> m_table;
};
